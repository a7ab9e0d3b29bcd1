#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every value of the script language is a text. These functions read and cut
// such texts; none of them allocates unless it answers a new text.

// Token classes of ClassifyToken.
enum ScriptTokenClass : int32_t {
    kTokenLiteral = 0,     // number, quoted text or one of the literal words
    kTokenObjectCall = 1,  // object.method(...)
    kTokenPlainCall = 2,   // method(...): a keyword or a block header
    kTokenOther = 3,       // bare word, two dots, no or unclosed parentheses
};

// Removes leading and trailing spaces (the space character only).
void TrimSpaces(std::string& text);
inline void Trim(std::string& text) {
    if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
        TrimSpaces(text);
}
std::string Trimmed(const std::string& text);

// Begins with a digit, or with '-' or '+' followed by a digit.
bool IsNumber(const std::string& text);
// The number of an IsNumber text as f32; 0 for any other text.
float ToNumber(const std::string& text);
// Begins with a double quote.
bool IsQuoted(const std::string& text);
// Exactly "true", "false", "error" or "ok".
bool IsLiteralWord(const std::string& text);
// One of the keywords that the interpreter sends to the essentials module.
bool IsKeyword(const std::string& word);
// "if" or "while".
bool IsBlockWord(const std::string& word);

// Class of a text and, for calls, the index just after the parenthesis that
// closes the first one (the text length when it never closes).
int32_t ClassifyToken(const std::string& text, size_t* endPosition = nullptr);

// Text between the first '(' and its matching ')'; empty when unclosed.
std::string CallArguments(const std::string& text);
// Trimmed text before the first '.'; empty when a '(', '\' or '"' comes first
// or there is no '.'.
std::string ObjectNameOf(const std::string& text);
// Trimmed text between the last '.' before the first '(' and that '('; empty
// when a '\' or '"' comes first or there is no '('.
std::string MethodNameOf(const std::string& text);
// Removes the first argument (up to the first ',' at depth 0 outside quotes,
// with that ',') from arguments and answers it trimmed.
std::string TakeArgument(std::string& arguments);
// The same by position: copies the argument starting at position into out
// (trimmed, reusing out's storage) and moves position past its ','. Answers
// false when the argument is empty: an argument list ends there.
bool NextArgument(const std::string& text, size_t& position, std::string& out);
// Whether text, standing in a list of arguments with more behind it, is cut
// off as one argument: no ',' of its own at depth 0 outside quotes, and no
// quote or parenthesis left open at its end.
bool IsWholeArgument(std::string_view text);

// '"' + text with each '"' written as '\"' + '"'.
std::string Quote(const std::string& text);
// The text without its unescaped quotes, each '\"' turned into '"'.
std::string UnquoteText(const std::string& text);
// UnquoteText for a quoted text; empty for any other.
std::string Unquote(const std::string& text);

// An f32 result as scripts see it: six significant digits, no trailing zeros
// (the C conversion "%Lg").
std::string FormatScriptNumber(float value);
// The same into buffer (kScriptNumberBuffer characters, not terminated);
// answers the length.
constexpr size_t kScriptNumberBuffer = 32;
size_t FormatScriptNumber(float value, char* buffer);
// What is known of a text's number, so that a number handed from command to
// command is not read again from its text. Known means isNumber and number
// are exactly IsNumber and ToNumber of the text it stands beside.
struct ScriptNumber {
    bool known = false;
    bool isNumber = false;
    float number = 0.0f;
    // The text is a whole number as FormatScriptNumber prints it (digits or
    // exponent form, a '-' before them or not): a literal that a list cuts
    // off whole as it is.
    bool printed = false;
    // The text beside it is not written yet: it is FormatScriptNumber(source),
    // length characters. Most answers are only counted and read as numbers,
    // so whoever reads the text writes it first (WriteText).
    bool unwritten = false;
    uint8_t length = 0;
    float source = 0.0f;
};
// IsNumber and ToNumber of a text, known.
ScriptNumber ReadScriptNumber(const std::string& text);
// text becomes FormatScriptNumber(value); answers what is known of its number:
// a whole number below a million prints all its digits, so its text reads
// back as value itself (-0 included); a larger whole one below 1e19 reads
// back as the six digits it is rounded to; any other is left to be read.
ScriptNumber WriteScriptNumber(float value, std::string& text);
// The same, except that a printed number's text is left unwritten (text keeps
// what it held): its length is worked out without writing it.
ScriptNumber AnswerScriptNumber(float value, std::string& text);
// text becomes the text of an unwritten number, which is then written.
void WriteUnwrittenText(std::string& text, ScriptNumber& number);
inline void WriteText(std::string& text, ScriptNumber& number) {
    if (number.unwritten)
        WriteUnwrittenText(text, number);
}
// The length of the text beside number, written or not.
inline size_t TextLength(const std::string& text, const ScriptNumber& number) {
    return number.unwritten ? number.length : text.size();
}

// An f32 truncated toward zero, held inside the int32 range (NaN gives 0), so
// numbers from script text never overflow a conversion.
int32_t TruncateToInt(float value);
