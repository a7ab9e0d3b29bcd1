/*
 * Reads and cuts the texts that script values and statements consist of. Classifying a text,
 * extracting its arguments and splitting them are single scans from left to right that skip quoted
 * stretches and count parentheses, with no state held between calls. Numbers go from text to f32
 * and back through conversion helpers, which saturate rather than overflow.
 */
#include "tests/script/reference/token.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace reference {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A quote toggles quote mode unless a backslash stands right before it.
bool TogglesQuote(const std::string& text, size_t i) {
    // Just the one character before is looked at: a quote after two backslashes still counts as
    // escaped.
    return text[i] == '"' && (i == 0 || text[i - 1] != '\\');
}

}  // namespace

void Trim(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(' ');
    // The tail goes first, since cutting the front would shift the index in last. With two spaces
    // before ab and one after, erase(4) and then erase(0, 2) leave "ab".
    text.erase(last + 1);
    text.erase(0, first);
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last + 1 - first);
}

bool IsNumber(const std::string& text) {
    if (text.empty())
        return false;
    // The beginning alone decides: "3abc" passes and ".5" does not.
    if (IsDigit(text[0]))
        return true;
    return (text[0] == '-' || text[0] == '+') && text.size() > 1 && IsDigit(text[1]);
}

float ToNumber(const std::string& text) {
    if (!IsNumber(text))
        return 0.0f;
    // strtod stops at the first character that does not fit, so "12ab" gives 12.
    const double value = std::strtod(text.c_str(), nullptr);
    // A finite double beyond the f32 range has no f32 value; it saturates.
    if (value > double(FLT_MAX))
        return HUGE_VALF;
    if (value < -double(FLT_MAX))
        return -HUGE_VALF;
    return float(value);
}

bool IsQuoted(const std::string& text) { return !text.empty() && text[0] == '"'; }

bool IsLiteralWord(const std::string& text) {
    return text == "true" || text == "false" || text == "error" || text == "ok";
}

bool IsKeyword(const std::string& word) {
    static const char* const kKeywords[] = {
        "create", "startThread", "delete", "wait", "exists", "exit", "!", "not", "&&", "and",
        "||", "or", "xor", "setLogging", "endScript", "asCode", "asString", "asScore", "asTime",
        "+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!=",
    };
    for (const char* keyword : kKeywords)
        if (word == keyword)
            return true;
    return false;
}

bool IsBlockWord(const std::string& word) { return word == "if" || word == "while"; }

int32_t ClassifyToken(const std::string& text, size_t* endPosition) {
    if (endPosition)
        *endPosition = text.size();
    // Literals are settled before the scan, so "5.x(1)" is a literal for its leading digit, with
    // the end at the text length.
    if (IsNumber(text) || IsQuoted(text) || IsLiteralWord(text))
        return kTokenLiteral;
    bool inQuote = false;
    bool opened = false;
    int32_t dots = 0;
    int64_t depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (TogglesQuote(text, i)) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        const char c = text[i];
        // Dots count just up to the first parenthesis; after it only the depth matters.
        // "a.b(c.d())" has one dot, reaches depth 2 at index 7, returns to 0 at index 9, and is an
        // object call ending at 10.
        if (!opened) {
            if (c == '.')
                dots++;
            else if (c == '(') {
                opened = true;
                depth = 1;
            }
            continue;
        }
        if (c == '(') {
            depth++;
        } else if (c == ')' && --depth == 0) {
            if (endPosition)
                *endPosition = i + 1;
            if (dots == 1)
                return kTokenObjectCall;
            return dots == 0 ? kTokenPlainCall : kTokenOther;
        }
    }
    return kTokenOther;
}

std::string CallArguments(const std::string& text) {
    bool inQuote = false;
    int64_t depth = 0;
    size_t open = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (TogglesQuote(text, i)) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (text[i] == '(') {
            // The outermost parenthesis sets open; nested ones just raise the depth. A stray ')'
            // ahead of the first '(' has no effect, because the depth must be above 0 to fall.
            if (depth++ == 0)
                open = i;
        } else if (text[i] == ')' && depth > 0 && --depth == 0) {
            return text.substr(open + 1, i - open - 1);
        }
    }
    return std::string();
}

std::string ObjectNameOf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '\\' || c == '"')
            return std::string();
        if (c == '.')
            return Trimmed(text.substr(0, i));
    }
    return std::string();
}

std::string MethodNameOf(const std::string& text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '"')
            return std::string();
        if (c == '(')
            return Trimmed(text.substr(start, i - start));
        // Each dot moves the start, so "a.b.c()" gives "c", where ObjectNameOf stops at the first
        // dot and gives "a".
        if (c == '.')
            start = i + 1;
    }
    return std::string();
}

std::string TakeArgument(std::string& arguments) {
    bool inQuote = false;
    int64_t depth = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (TogglesQuote(arguments, i)) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        const char c = arguments[i];
        if (c == '(') {
            depth++;
        } else if (c == ')') {
            depth--;
        } else if (c == ',' && depth == 0) {
            // From "f(1, 2), 3" this cuts "f(1, 2)", as the inner comma lies at depth 1, and
            // leaves " 3", whose space goes when the next call trims.
            std::string first = arguments.substr(0, i);
            arguments.erase(0, i + 1);
            Trim(first);
            return first;
        }
    }
    std::string first;
    // With no splitting comma the whole rest is the last argument, and the swap leaves arguments
    // empty, so repeated calls run out of text.
    first.swap(arguments);
    Trim(first);
    return first;
}

std::string Quote(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (char c : text) {
        if (c == '"')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string UnquoteText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash before anything but a quote is kept, and an unescaped quote is dropped
        // wherever it stands.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            plain.push_back('"');
            i++;
        } else if (c != '"') {
            plain.push_back(c);
        }
    }
    return plain;
}

std::string Unquote(const std::string& text) {
    return IsQuoted(text) ? UnquoteText(text) : std::string();
}

std::string FormatScriptNumber(float value) {
    // "%g" of the widened f32 prints the same digits as "%Lg" of a long double.
    char buffer[64];
    // Six digits turn 3.14159265 into "3.14159", and 1000000 comes out as "1e+06".
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    return buffer;
}

int32_t TruncateToInt(float value) {
    if (std::isnan(value))
        return 0;
    // The two tests differ because 2^31 is one past INT32_MAX, while -2^31 is INT32_MIN itself and
    // converts exactly. Both bounds are exact as f32, which INT32_MAX is not.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

}  // namespace reference
