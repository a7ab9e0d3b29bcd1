#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reduces a UTF-8 user name in place to ASCII: every character outside ASCII
// (each UTF-16 unit of it, each byte that is not UTF-8) becomes '*', and the
// text is cut to size - 1 characters. A text without a terminator within 1024
// UTF-16 units is left as it is.
void ToAsciiName(char* text, size_t size);

// The leading decimal number of a text, as atoi reads it (blanks, a sign,
// digits), held to the i32 range; 0 when there is none.
int32_t ParseDecimal(const char* text);

// A decimal u64 made of digits only; 0 for "" and for anything else.
uint64_t ParseUserId(const char* text);

// Replaces every byte of 128 and above with '*' within the first size bytes
// and ends the text within them.
void ConvertToAscii(char* text, size_t size);

// A fixed text field up to its terminator or its end.
std::string FieldText(const char* field, size_t size);
