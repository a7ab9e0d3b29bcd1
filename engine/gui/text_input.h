#pragma once
#include <cstdint>

// The editing of a text-input item: which characters a field takes, and the
// caret and word operations on its text. Texts are Latin-1, one byte each.

constexpr uint32_t kInputClassCount = 8;

// Whether a field of the class takes the character into the text:
// 0 letters, digits, blank, 33..47, 58..63, 91..96, 123..126 and 176;
// 1 digits; 2 digits, and "-" only into an empty text; 3 letters;
// 4 letters, digits, ". - _ ( ) ,", and a blank only into a text that is not
// empty; 5 digits and "."; 6 letters and digits; 7 letters, digits and blank.
// Letters are A-Z and a-z. Classes above 7 take nothing.
bool AcceptsCharacter(uint32_t inputClass, uint8_t c, const char* text);

// Blanks and new lines part words.
bool IsWordGap(char c);

// Every operation keeps the caret in 0..length and answers whether the text
// or the caret changed.
bool InsertAtCaret(char* text, int32_t maxLength, int32_t& caret, char c);  // maxLength: characters, not bytes
bool DeleteBeforeCaret(char* text, int32_t& caret);
// Back over the blanks before the caret, then the word before them.
bool DeleteWordBeforeCaret(char* text, int32_t& caret);
bool DeleteAtCaret(char* text, int32_t caret);
// Up to the start of the next word.
bool DeleteWordAtCaret(char* text, int32_t caret);
// Index of the start of the word before the caret.
int32_t PreviousWordStart(const char* text, int32_t caret);
// Over the blanks at the caret to the next word, or from inside a word past
// its end and one blank.
int32_t NextWordStop(const char* text, int32_t caret);
// Leading blanks go; a text of blanks only becomes empty.
void RemoveLeadingBlanks(char* text);
