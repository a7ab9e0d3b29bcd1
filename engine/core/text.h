#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Stored text (level files, settings, names typed in the game) is 8-bit
// Latin-1; paths and the platform speak UTF-8.
constexpr unsigned kCodePageSystem = 0;    // the stored 8-bit text (Latin-1)
constexpr unsigned kCodePageUtf8 = 65001;

// Stored 8-bit text to a UTF-8 string; with kCodePageUtf8 the text is taken as is.
std::string ToWide(const std::string& narrow, unsigned codePage = kCodePageSystem);
// UTF-8 to stored 8-bit text; characters that Latin-1 lacks (and broken
// UTF-8 sequences) become '?'. With kCodePageUtf8 the text is taken as is.
std::string ToNarrow(const std::string& wide, unsigned codePage = kCodePageSystem);
// True when every byte is below 128.
bool IsAsciiOnly(const std::string& text);

// Reads characters up to the next line feed or blank into buffer (at most
// size-1 of them; the rest of a longer word is skipped), ends it with a zero and
// answers the length. Answers 0 when the file ends (or a byte 255 comes) first.
// Carriage returns are skipped so files saved with CR LF read the same.
size_t ReadTextWord(char* buffer, size_t size, FILE* file);
