#pragma once
#include <cstdint>
#include <string>

namespace reference {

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
void Trim(std::string& text);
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

// '"' + text with each '"' written as '\"' + '"'.
std::string Quote(const std::string& text);
// The text without its unescaped quotes, each '\"' turned into '"'.
std::string UnquoteText(const std::string& text);
// UnquoteText for a quoted text; empty for any other.
std::string Unquote(const std::string& text);

// An f32 result as scripts see it: six significant digits, no trailing zeros.
std::string FormatScriptNumber(float value);
// An f32 truncated toward zero, held inside the int32 range (NaN gives 0), so
// numbers from script text never overflow a conversion.
int32_t TruncateToInt(float value);

}  // namespace reference
