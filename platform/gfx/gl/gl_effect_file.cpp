/*
 * Turns the text of an effect file into techniques and passes in one sweep over its lines. A line
 * with '@' in the first column is a directive and may select the block to fill; other lines are
 * added to that block, or must be blank or comments when none is open. Directives check what came
 * before them, and a walk over the finished result catches the gaps they do not see. The first
 * error ends the work with a message, and the output then holds only what was read up to there.
 */
#include "platform/gfx/gl/gl_effect_file.h"

#include <cstring>
#include <string_view>

namespace {

// Narrows the view without copying. '\r' is dropped only at the end, where a file with CRLF line
// ends leaves it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Spelled out as ASCII ranges, so the locale has no say and the bytes of a multi-byte character
// are refused.
bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > kGlEffectMaxNameLength)
        return false;
    for (char c : name)
        if (!IsNameByte(c))
            return false;
    return true;
}

std::string LineError(uint32_t line, const char* text) { return "line " + std::to_string(line) + ": " + text; }

}  // namespace

bool ParseGlEffectFile(const void* bytes, size_t size, GlEffectSource& out, std::string& error) {
    // Starts from a clean result even when the caller reuses the object; the tests for repeated
    // blocks rely on line fields being 0.
    out = GlEffectSource();
    error.clear();
    if (!bytes || size == 0) {
        error = "empty effect file";
        return false;
    }
    if (size > kGlEffectMaxFileSize) {
        error = "effect file larger than " + std::to_string(kGlEffectMaxFileSize) + " bytes";
        return false;
    }
    const std::string_view text(static_cast<const char*>(bytes), size);
    if (text.find('\0') != std::string_view::npos) {
        error = "effect file holds a NUL byte";
        return false;
    }

    // Points into the output. Adding a pass can move the strings of earlier passes, so the
    // technique and pass directives set this to null, and it stays null until a stage line opens a
    // new block.
    std::string* code = nullptr;  // the block being filled
    bool sawHeader = false;
    uint32_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; the position then passes the
        // size and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        lineNumber++;

        if (!sawHeader) {
            // The very first line must match, with exactly one space inside. Blanks around it are
            // ignored, but no blank line or comment may come before it.
            if (Trim(raw) != "@effect 1") {
                error = LineError(lineNumber, "the file must start with \"@effect 1\"");
                return false;
            }
            sawHeader = true;
            continue;
        }

        // Only the first column counts, so an indented '@' inside a block is ordinary code.
        if (raw.empty() || raw.front() != '@') {
            if (code) {
                code->append(raw);
                // Stored code gets plain '\n' line ends, whatever the file uses. Empty lines are
                // kept too, so line numbers within a block still match the file.
                if (!code->empty() && code->back() == '\r')
                    code->pop_back();
                code->push_back('\n');
                continue;
            }
            const std::string_view trimmed = Trim(raw);
            if (trimmed.empty() || trimmed.starts_with("//"))
                continue;
            error = LineError(lineNumber, "text outside a block");
            return false;
        }

        // A directive.
        std::string_view rest = Trim(raw.substr(1));
        // For "technique PostProcess" the blank is at 9, giving the word "technique" and the
        // argument "PostProcess". Without a blank the whole text is the word and the argument is
        // empty.
        const size_t space = rest.find_first_of(" \t");
        const std::string_view word = rest.substr(0, space);
        const std::string_view argument = space == std::string_view::npos ? std::string_view() : Trim(rest.substr(space));
        const uint32_t codeLine = lineNumber + 1;

        if (word == "effect") {
            error = LineError(lineNumber, "a second \"@effect\" line");
            return false;
        }
        if (word == "common") {
            // The line number marks a block as seen, not its text, so a second block is refused
            // even when the first was empty.
            if (!argument.empty() || out.commonLine != 0 || !out.techniques.empty()) {
                error = LineError(lineNumber, "\"@common\" stands once, before the first technique, without argument");
                return false;
            }
            code = &out.common;
            out.commonLine = codeLine;
            continue;
        }
        if (word == "technique") {
            if (!IsValidName(argument)) {
                error = LineError(lineNumber, "a technique needs a name of letters, digits and '_' (at most 63)");
                return false;
            }
            if (out.techniques.size() >= kGlEffectMaxTechniques) {
                error = LineError(lineNumber, "too many techniques");
                return false;
            }
            // An empty technique is noticed when the next one starts, so the message carries the
            // line of the new one. The last technique is left to the check at the end.
            if (!out.techniques.empty() && out.techniques.back().passes.empty()) {
                error = LineError(lineNumber, "the technique before has no pass");
                return false;
            }
            out.techniques.push_back({std::string(argument), {}});
            code = nullptr;
            continue;
        }
        if (word == "pass") {
            if (out.techniques.empty()) {
                error = LineError(lineNumber, "\"@pass\" outside a technique");
                return false;
            }
            if (!argument.empty() && !IsValidName(argument)) {
                error = LineError(lineNumber, "a pass name is letters, digits and '_' (at most 63)");
                return false;
            }
            auto& passes = out.techniques.back().passes;
            if (passes.size() >= kGlEffectMaxPasses) {
                error = LineError(lineNumber, "too many passes in one technique");
                return false;
            }
            // Looks only at the pass before in the same technique. The last pass of each technique
            // is checked after the loop.
            if (!passes.empty() && passes.back().fragmentLine == 0) {
                error = LineError(lineNumber, "the pass before has no \"@fragment\" stage");
                return false;
            }
            passes.emplace_back();
            passes.back().name = std::string(argument);
            code = nullptr;
            continue;
        }
        if (word == "vertex" || word == "fragment") {
            if (out.techniques.empty() || out.techniques.back().passes.empty()) {
                error = LineError(lineNumber, "a stage stands inside a pass");
                return false;
            }
            if (!argument.empty()) {
                error = LineError(lineNumber, "a stage line takes no argument");
                return false;
            }
            GlEffectPassSource& pass = out.techniques.back().passes.back();
            const bool vertex = word == "vertex";
            // Both stages share the code below through this reference and may come in either order
            // within the pass.
            uint32_t& line = vertex ? pass.vertexLine : pass.fragmentLine;
            if (line != 0) {
                error = LineError(lineNumber, vertex ? "a second vertex stage in one pass" : "a second fragment stage in one pass");
                return false;
            }
            line = codeLine;
            code = vertex ? &pass.vertex : &pass.fragment;
            continue;
        }
        error = LineError(lineNumber, "unknown directive");
        return false;
    }
    if (!sawHeader) {
        error = "empty effect file";
        return false;
    }
    if (out.techniques.empty()) {
        error = "the file has no technique";
        return false;
    }
    // Covers what no later directive looked at: a last technique without passes, and a technique's
    // final pass without a fragment stage, for example when "@technique" or the end of the file
    // follows "@vertex".
    for (const GlEffectTechniqueSource& technique : out.techniques) {
        if (technique.passes.empty()) {
            error = "technique \"" + technique.name + "\" has no pass";
            return false;
        }
        for (const GlEffectPassSource& pass : technique.passes)
            if (pass.fragmentLine == 0) {
                error = "a pass of technique \"" + technique.name + "\" has no \"@fragment\" stage";
                return false;
            }
    }
    return true;
}
