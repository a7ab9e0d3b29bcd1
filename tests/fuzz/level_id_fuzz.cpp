// Arbitrary text as a level identity text from the lobby: the parts stay
// within their limits, and an accepted text is built back the same (the
// number's hexadecimal digits in lower case).
#include <cctype>
#include <cstdint>
#include <string>

#include "files/value_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string first, second;
    uint32_t number = 0;
    if (!ParseLevelIdString(text, &first, &second, &number)) {
        if (!first.empty() || !second.empty() || number != 0)
            __builtin_trap();
        return 0;
    }
    if (first.size() > kLevelIdFirstMax || second.size() > kLevelIdSecondMax)
        __builtin_trap();
    std::string lower = text;
    for (size_t i = lower.size() - 8; i < lower.size(); i++)
        lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
    if (BuildLevelIdString(first, second, number) != lower)
        __builtin_trap();
    return 0;
}
