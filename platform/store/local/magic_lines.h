#pragma once
// The store's small text files: a magic line naming the file's kind and
// version, then one record a line, every line ended by '\n'.
#include <cstdint>
#include <string>
#include <vector>

// The lines after the magic line; false with why in problem ("cut short",
// `notThis`, "empty") when the text is not such a file.
bool ReadMagicLines(const std::vector<uint8_t>& bytes, const char* magic, const char* notThis,
                    std::vector<std::string>& lines, std::string& problem);
