#include "script/token.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A finite double beyond the f32 range has no f32 value; it saturates.
float NarrowNumber(double value) {
    if (value > double(FLT_MAX))
        return HUGE_VALF;
    if (value < -double(FLT_MAX))
        return -HUGE_VALF;
    return float(value);
}

// A decimal of at most 15 significant digits with a power of ten of at most
// 22 either way, as number texts are ("2.25e+10", "0.333333"): its digits and
// that power are exact doubles, so one product or quotient rounds to the
// nearest double just as from_chars does. Reads up to where from_chars would
// stop; false for anything else, hexadecimal included.
bool ReadShortDecimal(const char* first, const char* end, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (end - first > 1 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
        return false;
    uint64_t digits = 0;
    int32_t count = 0;  // digits read, leading zeros too
    int32_t scale = 0;  // the power of ten of the last digit
    const char* at = first;
    for (; at < end && IsDigit(*at); ++at, ++count)
        digits = digits * 10 + uint64_t(*at - '0');
    if (at < end && *at == '.')
        for (++at; at < end && IsDigit(*at); ++at, ++count, --scale)
            digits = digits * 10 + uint64_t(*at - '0');
    if (count > 15)
        return false;
    if (at < end && (*at == 'e' || *at == 'E')) {
        const char* mark = at + 1;
        const bool down = mark < end && *mark == '-';
        if (mark < end && (*mark == '-' || *mark == '+'))
            mark++;
        // An exponent without digits is no part of the number.
        if (mark < end && IsDigit(*mark)) {
            int32_t exponent = 0;
            for (; mark < end && IsDigit(*mark); ++mark) {
                if (exponent > 100)
                    return false;
                exponent = exponent * 10 + (*mark - '0');
            }
            scale += down ? -exponent : exponent;
        }
    }
    if (scale < -22 || scale > 22)
        return false;
    value = scale >= 0 ? double(digits) * kPowers[scale] : double(digits) / kPowers[-scale];
    return true;
}

// A quote toggles quote mode unless a backslash stands right before it.
bool TogglesQuote(const std::string& text, size_t i) {
    return text[i] == '"' && (i == 0 || text[i - 1] != '\\');
}

}  // namespace

void TrimSpaces(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(' ');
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
    if (IsDigit(text[0]))
        return true;
    return (text[0] == '-' || text[0] == '+') && text.size() > 1 && IsDigit(text[1]);
}

float ToNumber(const std::string& text) {
    if (!IsNumber(text))
        return 0.0f;
    const char* first = text.data();
    const char* const end = first + text.size();
    const bool negative = *first == '-';
    if (*first == '-' || *first == '+')
        first++;
    // Whole numbers of up to 15 digits are exact doubles; longer ones, and
    // anything with a fraction or an exponent, are read by the library.
    // from_chars rounds as strtod does, but knows no sign, hexadecimal or
    // range errors: those go to strtod itself.
    uint64_t whole = 0;
    const char* digit = first;
    const char* const limit = end - first > 16 ? first + 16 : end;
    for (uint32_t value; digit < limit && (value = uint32_t(uint8_t(*digit)) - '0') < 10; ++digit)
        whole = whole * 10 + value;
    double value;
    const bool plain = digit - first <= 15 &&
                       (digit == end || (*digit != '.' && *digit != 'e' && *digit != 'E' && !IsDigit(*digit) &&
                                         *digit != 'x' && *digit != 'X'));
    if (plain) {
        value = double(whole);
    } else if (!ReadShortDecimal(first, end, value)) {
        const std::from_chars_result read = std::from_chars(first, end, value, std::chars_format::general);
        const bool hexadecimal = first[0] == '0' && first + 1 < end && (first[1] == 'x' || first[1] == 'X');
        if (read.ec != std::errc() || hexadecimal)
            return NarrowNumber(std::strtod(text.c_str(), nullptr));
    }
    return NarrowNumber(negative ? -value : value);
}

bool IsQuoted(const std::string& text) { return !text.empty() && text[0] == '"'; }

bool IsLiteralWord(const std::string& text) {
    // Every answer is asked this; compared by length first, without the library.
    const char* s = text.data();
    switch (text.size()) {
    case 2:
        return s[0] == 'o' && s[1] == 'k';
    case 4:
        return std::memcmp(s, "true", 4) == 0;
    case 5:
        return std::memcmp(s, "false", 5) == 0 || std::memcmp(s, "error", 5) == 0;
    default:
        return false;
    }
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
        if (c == '.')
            start = i + 1;
    }
    return std::string();
}

namespace {

// Scans the argument that starts at position: answers the index of the ','
// that ends it (at depth 0 outside quotes), or the text's end; balanced tells
// whether no quote or parenthesis is left open there.
size_t ArgumentEnd(std::string_view text, size_t position, bool& balanced) {
    bool inQuote = false;
    int64_t depth = 0;
    size_t i = position;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && (i == position || text[i - 1] != '\\')) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
        else if (c == ',' && depth == 0)
            break;
    }
    balanced = !inQuote && depth == 0;
    return i;
}

}  // namespace

bool NextArgument(const std::string& text, size_t& position, std::string& out) {
    bool balanced = false;
    const size_t end = ArgumentEnd(text, position, balanced);
    const size_t start = std::min(position, text.size());
    out.assign(text, start, end - start);
    Trim(out);
    position = end + 1;
    return !out.empty();
}

bool IsWholeArgument(std::string_view text) {
    // Most answers hold none of the characters that could cut them.
    for (const char c : text) {
        switch (c) {
        case ',':
        case '(':
        case ')':
        case '"': {
            bool balanced = false;
            return ArgumentEnd(text, 0, balanced) == text.size() && balanced;
        }
        default:
            break;
        }
    }
    return true;
}

std::string TakeArgument(std::string& arguments) {
    size_t position = 0;
    std::string first;
    NextArgument(arguments, position, first);
    arguments.erase(0, std::min(position, arguments.size()));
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

namespace {

// A whole number of at least a million and below 1e19 rounded to six
// significant digits as "%g" rounds it: halves to even, on its exact digits.
struct SixDigits {
    uint64_t six;      // 100000 to 999999
    int32_t exponent;  // of the first digit
    int32_t kept;      // digits left once trailing zeros go, at least 1
    uint64_t rounded;  // the whole number the six digits stand for
};

SixDigits RoundToSixDigits(double value) {
    static constexpr uint64_t kPowers[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000};
    const uint64_t whole = uint64_t(std::fabs(value));
    int32_t exponent = 6;
    while (exponent < 18 && whole >= kPowers[exponent + 1])
        exponent++;
    // The first seven digits, and whether any digit behind them is not 0.
    const uint64_t cut = kPowers[exponent - 6];
    const uint64_t seven = whole / cut;
    const bool rest = whole % cut != 0;
    uint64_t six = seven / 10;
    const uint64_t seventh = seven % 10;
    // Round the digits behind the sixth: above half up, a half to an even sixth.
    if (seventh > 5 || (seventh == 5 && (rest || six % 2 == 1)))
        six++;
    if (six == 1000000) {  // 999999.5 and up: one more digit in front
        six = 100000;
        exponent++;
    }
    int32_t kept = 6;
    for (uint64_t digits = six; kept > 1 && digits % 10 == 0; digits /= 10)
        kept--;
    return {six, exponent, kept, six * kPowers[exponent - 5]};
}

// "%g" of a whole number of at least a million and below 1e19; rounded gets
// the size of the whole number the text stands for (six digits and zeros).
size_t FormatLargeWholeNumber(double value, char* buffer, uint64_t& rounded) {
    const SixDigits cut = RoundToSixDigits(value);
    rounded = cut.rounded;
    char digits[6];
    uint64_t six = cut.six;
    for (int32_t i = 5; i >= 0; --i, six /= 10)
        digits[i] = char('0' + six % 10);
    char* out = buffer;
    if (value < 0)
        *out++ = '-';
    *out++ = digits[0];
    if (cut.kept > 1) {
        *out++ = '.';
        for (int32_t i = 1; i < cut.kept; ++i)
            *out++ = digits[i];
    }
    *out++ = 'e';
    *out++ = '+';
    *out++ = char('0' + cut.exponent / 10);
    *out++ = char('0' + cut.exponent % 10);
    return size_t(out - buffer);
}

// FormatScriptNumber; rounded gets the size of the whole number a text in
// exponent form stands for, 0 for any other text.
size_t FormatNumberText(float value, char* buffer, uint64_t& rounded) {
    // "%g" of the widened f32 prints the same digits as "%Lg" of a long double.
    const double widened = value;
    rounded = 0;
    // Whole numbers below a million print as their digits (a sign for -0 too).
    if (std::fabs(widened) < 1e6 && widened == std::trunc(widened)) {
        char* out = buffer;
        if (std::signbit(widened))
            *out++ = '-';
        return size_t(std::to_chars(out, buffer + kScriptNumberBuffer, uint32_t(std::fabs(widened))).ptr - buffer);
    }
    // Whole numbers from a million up (every f32 from 2^24 up is whole) print
    // in exponent form: their exact digits, rounded to six with halves to
    // even, as the C library rounds.
    if (std::fabs(widened) < 1e19 && widened == std::trunc(widened))
        return FormatLargeWholeNumber(widened, buffer, rounded);
    // to_chars with a precision prints as printf's "%.6g" does, which is "%g".
    if (std::isfinite(widened))
        return size_t(std::to_chars(buffer, buffer + kScriptNumberBuffer, widened, std::chars_format::general, 6).ptr -
                      buffer);
    return size_t(std::snprintf(buffer, kScriptNumberBuffer, "%g", widened));
}

}  // namespace

size_t FormatScriptNumber(float value, char* buffer) {
    uint64_t rounded;
    return FormatNumberText(value, buffer, rounded);
}

std::string FormatScriptNumber(float value) {
    char buffer[kScriptNumberBuffer];
    return std::string(buffer, FormatScriptNumber(value, buffer));
}

ScriptNumber ReadScriptNumber(const std::string& text) {
    ScriptNumber read;
    read.known = true;
    read.isNumber = IsNumber(text);
    read.number = read.isNumber ? ToNumber(text) : 0.0f;
    return read;
}

ScriptNumber WriteScriptNumber(float value, std::string& text) {
    char buffer[kScriptNumberBuffer];
    uint64_t rounded;
    text.assign(buffer, FormatNumberText(value, buffer, rounded));
    ScriptNumber written;
    if (std::fabs(value) < 1e6f && value == std::trunc(value)) {
        written = {true, true, value, true};
    } else if (rounded != 0) {
        // The text reads as the nearest double to the whole number it
        // stands for (from_chars and the short-decimal product both round
        // once, exactly), narrowed; a uint64 converts with that one rounding.
        const double read = double(rounded);
        written = {true, true, NarrowNumber(value < 0 ? -read : read), true};
    }
    return written;
}

ScriptNumber AnswerScriptNumber(float value, std::string& text) {
    // Whole and below 1e19 (as a double: 1e19f is just below it); every f32
    // from 2^23 up is whole, and a smaller one is whole when an int32 holds it.
    const float magnitude = std::fabs(value);
    const bool whole = magnitude < 8388608.0f ? float(int32_t(value)) == value : magnitude <= 1e19f;
    if (!whole)
        return WriteScriptNumber(value, text);
    // The same number and length WriteScriptNumber would give, without the text.
    ScriptNumber answer{true, true, value, true};
    answer.unwritten = true;
    answer.source = value;
    size_t length = std::signbit(value) ? 1 : 0;
    if (magnitude < 1e6f) {
        const uint32_t digits = uint32_t(magnitude);
        length += digits < 10 ? 1 : digits < 100 ? 2 : digits < 1000 ? 3 : digits < 10000 ? 4 : digits < 100000 ? 5 : 6;
    } else {
        const SixDigits cut = RoundToSixDigits(value);
        length += 1 + (cut.kept > 1 ? size_t(cut.kept) : 0) + 4;
        const double read = double(cut.rounded);
        answer.number = NarrowNumber(value < 0 ? -read : read);
    }
    answer.length = uint8_t(length);
    return answer;
}

void WriteUnwrittenText(std::string& text, ScriptNumber& number) {
    char buffer[kScriptNumberBuffer];
    text.assign(buffer, FormatScriptNumber(number.source, buffer));
    number.unwritten = false;
}

int32_t TruncateToInt(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
