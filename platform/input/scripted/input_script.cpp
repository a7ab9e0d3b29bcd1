/*
 * Turns the text of a recorded-input file into a flat list of events, checking the whole of it
 * before anything is played. ParseInputScript cuts the text into lines, Tokenize cuts a line into
 * words, and Parser checks the words and appends the events: one for each character of a text, one
 * for any other command. Parser carries state from line to line (header seen, last plain frame,
 * pads attached so far), so lines must reach it in file order. The first error ends the parse and
 * leaves the script empty.
 */
#include "platform/input/scripted/input_script.h"

#include <charconv>
#include <cstring>

#include "platform/input/input_device.h"
#include "platform/input/latin1_text.h"

namespace {

// The flag matters after the quotes are gone: a quoted "5" is refused as a number, and pad names
// and texts are refused without quotes.
struct Token {
    std::string text;
    bool quoted;    // came from a "..." run
};

// Splits one line; false on an unterminated quote.
bool Tokenize(const std::string& line, std::vector<Token>& tokens) {
    tokens.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Counting '\r' as a blank lets files with CRLF line ends parse the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        // A quote opens a run only at the start of a token. Inside a bare word it is an ordinary
        // character, so ab"c is one token.
        Token token{"", c == '"'};
        if (token.quoted) {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is taken as it is, so \" does not close the run
                // and \n gives the letter n. A backslash that ends the line is kept, and the run
                // is then unterminated.
                if (d == '\\' && i < line.size())
                    d = line[i++];
                token.text += d;
            }
            if (!closed)
                return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
                token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// The whole token must be a decimal number within low..high. from_chars skips no blanks, takes no
// plus sign and reports overflow in ec; it stops at the first character it cannot use, so
// comparing with end turns down 12x. A number out of range is still written to value, so use value
// only after a true answer.
bool ToInt(const Token& token, int32_t low, int32_t high, int32_t& value) {
    if (token.quoted || token.text.empty())
        return false;
    const char* begin = token.text.data();
    const char* end = begin + token.text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && value >= low && value <= high;
}

bool ToDown(const Token& token, int32_t& down) {
    if (token.text == "down")
        down = 1;
    else if (token.text == "up")
        down = 0;
    else
        return false;
    return !token.quoted;
}

class Parser {
public:
    Parser(InputScript& s, std::string& e) : script(s), error(e) {}

    bool Line(int32_t lineNumber, const std::vector<Token>& tokens);

private:
    bool Fail(const char* reason) {
        error = "line " + std::to_string(number) + ": " + reason;
        return false;
    }
    // For +5 text "ab" the two events carry 5 and 0. The second counts from the poll the first
    // applied at, so repeating the 5 would delay it by five more polls.
    void Add(InputScriptOp op, int32_t a, int32_t b = 0, int32_t c = 0) {
        script.events.push_back({frame, op, a, b, c, relative});
        // The rest of a "+N" line (a text's other characters) applies with its first.
        if (relative)
            frame = 0;
    }
    bool Pad(const std::vector<Token>& t);

    InputScript& script;
    std::string& error;
    bool headerSeen = false;
    int32_t number = 0;         // line being read
    int32_t frame = 0;          // frame of the line being read
    bool relative = false;      // the line being read is "+N"
    int32_t lastFrame = 0;
    int32_t padsAttached = 0;   // pad numbers handed out so far
};

bool Parser::Line(int32_t lineNumber, const std::vector<Token>& t) {
    number = lineNumber;
    if (!headerSeen) {
        if (t.size() < 2 || t.size() > 3 || t[0].text != "kelto-input" || t[0].quoted)
            return Fail("expected the header \"kelto-input 1\"");
        if (t[1].text != "1")
            return Fail("unsupported recorded-input version");
        if (t.size() == 3 && (t[2].text != "play" || t[2].quoted))
            return Fail("expected the header \"kelto-input 1\" or \"kelto-input 1 play\"");
        script.playFrames = t.size() == 3;
        headerSeen = true;
        return true;
    }
    // A lone "+", or a "+N" with no command after it, is not taken as relative; it falls to the
    // plain branch and fails there.
    relative = t.size() >= 2 && !t[0].quoted && t[0].text.size() > 1 && t[0].text[0] == '+';
    if (relative) {
        // The sign is cut off because ToInt would refuse it. ++5 still fails, as +5 is left.
        const Token polls{t[0].text.substr(1), false};
        if (!ToInt(polls, 0, kInputScriptMaxWait, frame))
            return Fail("expected +POLLS (0..1000000) and a command");
    } else {
        if (t.size() < 2 || !ToInt(t[0], 0, INT32_MAX, frame))
            return Fail("expected a frame number and a command");
        // Only plain frames are compared, since a "+N" line leaves lastFrame alone: the frames 10,
        // +50, 10 are accepted in that order.
        if (frame < lastFrame)
            return Fail("frame numbers must not go back");
        lastFrame = frame;
    }
    const std::string& command = t[1].text;
    const size_t n = t.size();
    int32_t a = 0;
    int32_t b = 0;
    if (command == "key") {
        if (n != 4 || !ToInt(t[2], 1, 255, a) || !ToDown(t[3], b))
            return Fail("expected: key CODE down|up, CODE 1..255");
        Add(InputScriptOp::Key, a, b);
    } else if (command == "button") {
        if (n != 4 || !ToInt(t[2], 0, kInputMouseButtonCount - 1, a) || !ToDown(t[3], b))
            return Fail("expected: button 0..7 down|up");
        Add(InputScriptOp::Button, a, b);
    } else if (command == "mouse") {
        if (n != 4 || !ToInt(t[2], -100000, 100000, a) || !ToInt(t[3], -100000, 100000, b))
            return Fail("expected: mouse DX DY");
        Add(InputScriptOp::Mouse, a, b);
    } else if (command == "pointer") {
        if (n != 4 || !ToInt(t[2], -kInputScriptMaxPointer, kInputScriptMaxPointer, a) ||
            !ToInt(t[3], -kInputScriptMaxPointer, kInputScriptMaxPointer, b))
            return Fail("expected: pointer X Y, whole numbers of the GUI scale");
        Add(InputScriptOp::Pointer, a, b);
    } else if (command == "wheel") {
        if (n != 3 || !ToInt(t[2], -100000, 100000, a))
            return Fail("expected: wheel COUNTS");
        Add(InputScriptOp::Wheel, a);
    } else if (command == "char") {
        if (n != 3 || !ToInt(t[2], 1, 255, a))
            return Fail("expected: char CODE, CODE 1..255");
        Add(InputScriptOp::Char, a);
    } else if (command == "text") {
        if (n != 3 || !t[2].quoted)
            return Fail("expected: text \"TEXT\"");
        // One output byte for each UTF-8 byte is always room enough, so a false allLatin1 below
        // cannot come from a full buffer.
        std::vector<uint8_t> codes(t[2].text.size());
        bool allLatin1 = false;
        const int32_t count = Utf8ToLatin1(t[2].text.c_str(), codes.data(), static_cast<int32_t>(codes.size()), &allLatin1);
        if (!allLatin1)
            return Fail("text holds a character outside Latin-1");
        for (int32_t i = 0; i < count; ++i)
            Add(InputScriptOp::Char, codes[i]);
    } else if (command == "focus") {
        if (n != 3 || !ToInt(t[2], 0, 1, a))
            return Fail("expected: focus 1|0");
        Add(InputScriptOp::Focus, a);
    } else if (command == "pad") {
        return Pad(t);
    } else {
        return Fail("unknown command");
    }
    return true;
}

bool Parser::Pad(const std::vector<Token>& t) {
    const size_t n = t.size();
    // Attach is tested first because its line has no pad number where the other pad commands have
    // one.
    if (n >= 4 && t[2].text == "attach" && !t[2].quoted) {
        if (n > 5 || !t[3].quoted || (n == 5 && !t[4].quoted))
            return Fail("expected: pad attach \"NAME\" [\"PRODUCT\"]");
        // Two names are stored even when one is given, which keeps those of pad a at 2a and 2a +
        // 1.
        script.padNames.push_back(t[3].text);
        script.padNames.push_back(n == 5 ? t[4].text : t[3].text);
        Add(InputScriptOp::PadAttach, padsAttached++);
        return true;
    }
    int32_t pad = 0;
    // Before the first attach the upper bound is -1, so no number passes. The device indexes its
    // handle table with this number without checking it again. A detached pad's number still
    // passes.
    if (n < 4 || !ToInt(t[2], 0, padsAttached - 1, pad))
        return Fail("expected: pad N ..., N a pad attached on an earlier line");
    const std::string& what = t[3].text;
    int32_t b = 0;
    int32_t c = 0;
    if (what == "detach" && n == 4) {
        Add(InputScriptOp::PadDetach, pad);
    } else if (what == "button") {
        if (n != 6 || !ToInt(t[4], 0, kInputPadButtonCount - 1, b) || !ToDown(t[5], c))
            return Fail("expected: pad N button 0..127 down|up");
        Add(InputScriptOp::PadButton, pad, b, c);
    } else if (what == "axis") {
        // The position in this table becomes the event's axis number, so its order must match the
        // axis table in ScriptedInputDevice::Apply.
        static const char* const kAxes[] = {"x", "y", "z", "rx", "ry", "rz"};
        b = -1;
        // Testing n here keeps t[4] from being read on a short line; b then stays -1 and the check
        // below stops before t[5].
        for (int32_t i = 0; n == 6 && i < 6; ++i) {
            if (t[4].text == kAxes[i])
                b = i;
        }
        if (b < 0 || !ToInt(t[5], -kInputAxisRange, kInputAxisRange, c))
            return Fail("expected: pad N axis x|y|z|rx|ry|rz -1000..1000");
        Add(InputScriptOp::PadAxis, pad, b, c);
    } else if (what == "hat") {
        if (n != 5 || !ToInt(t[4], -1, 35999, b))
            return Fail("expected: pad N hat ANGLE, -1 or 0..35999");
        Add(InputScriptOp::PadHat, pad, b);
    } else {
        return Fail("unknown pad command");
    }
    return true;
}

}  // namespace

bool ParseInputScript(const std::string& text, InputScript& script, std::string& error) {
    // Parser writes straight into script, so it is emptied here and again on failure, or the
    // events of lines before the bad one would remain.
    script = {};
    Parser parser(script, error);
    std::vector<Token> tokens;
    bool any = false;
    size_t start = 0;
    int32_t lineNumber = 0;
    // With <= an empty text still gets one pass, and a final newline gives one last empty line,
    // which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!Tokenize(line, tokens)) {
            error = "line " + std::to_string(lineNumber) + ": unterminated quote";
            script = {};
            return false;
        }
        // Blank lines and comments have already been counted, so the line numbers in errors match
        // the file.
        if (tokens.empty())
            continue;
        if (!parser.Line(lineNumber, tokens)) {
            script = {};
            return false;
        }
        any = true;
    }
    if (!any) {
        error = "line 1: expected the header \"kelto-input 1\"";
        return false;
    }
    return true;
}
