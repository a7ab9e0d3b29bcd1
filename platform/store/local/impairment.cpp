/*
 * Turns text settings into a link impairment, a seed and a user id. Each parser works on a local
 * value and stores it in the caller's variable only after every check passed; on a failure that
 * variable keeps its value and error says why. Lengths are measured with a bound before the text
 * is copied or read.
 */
#include "platform/store/local/impairment.h"

#include <cstdint>
#include <cstring>

namespace {

// A decimal number of at most 19 digits, nothing else.
bool ReadNumber(const std::string& text, uint64_t& value) {
    // The largest 19-digit number is below 2^64, so the sum below cannot overflow. On a failure
    // value may hold part of the number.
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

}  // namespace

bool ParseImpairment(const char* text, LinkImpairment& impairment, std::string& error) {
    if (!text) {
        error = "no value";
        return false;
    }
    const size_t length = strnlen(text, kMaxImpairmentText + 1);
    if (length > kMaxImpairmentText) {
        error = "longer than " + std::to_string(kMaxImpairmentText) + " characters";
        return false;
    }
    LinkImpairment read;
    const std::string all(text, length);
    size_t at = 0;
    // Equality is let in so that the empty item after a trailing comma, as in "loss=5,", is seen
    // and refused. After the last item at is one past the size, which ends the loop.
    while (at <= all.size()) {
        size_t end = all.find(',', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(at, end - at);
        at = end + 1;
        if (item.empty()) {
            // Wholly empty text is accepted and gives the default impairment.
            if (all.empty())
                break;
            error = "an empty item";
            return false;
        }
        const size_t equals = item.find('=');
        uint64_t value = 0;
        if (equals == std::string::npos || !ReadNumber(item.substr(equals + 1), value)) {
            error = "\"" + item + "\" is not key=number";
            return false;
        }
        const std::string key = item.substr(0, equals);
        struct Key {
            const char* name;
            uint32_t LinkImpairment::*field;
            uint32_t limit;
        };
        static const Key keys[] = {
            {"loss", &LinkImpairment::loss, 100},
            {"delay", &LinkImpairment::delay, kMaxImpairmentDelay},
            {"jitter", &LinkImpairment::jitter, kMaxImpairmentDelay},
            {"dup", &LinkImpairment::duplicate, 100},
            {"reorder", &LinkImpairment::reorder, 100},
            {"firstloss", &LinkImpairment::firstLoss, 100},
        };
        const Key* found = nullptr;
        for (const Key& k : keys)
            if (key == k.name)
                found = &k;
        if (!found) {
            error = "unknown key \"" + key + "\"";
            return false;
        }
        // Compared in 64 bits before the cast, which could otherwise cut a large number down to
        // one within the limit.
        if (value > found->limit) {
            error = key + " above " + std::to_string(found->limit);
            return false;
        }
        // A key given twice keeps its last value.
        read.*(found->field) = uint32_t(value);
    }
    impairment = read;
    return true;
}

bool ParseImpairmentSeed(const char* text, uint64_t& seed, std::string& error) {
    uint64_t value = 0;
    // The null and length tests come first because ReadNumber takes a std::string, made from text
    // at the call.
    if (!text || strnlen(text, 21) > 20 || !ReadNumber(text, value)) {
        error = "not a decimal number below 10^19";
        return false;
    }
    seed = value;
    return true;
}

bool ParseImpairedUser(const char* text, uint64_t& user, std::string& error) {
    // User ids take the whole 64 bits.
    const size_t length = text ? strnlen(text, 21) : 0;
    uint64_t value = 0;
    bool ok = length > 0 && length <= 20;
    for (size_t i = 0; ok && i < length; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tests whether value * 10 + digit still fits. Before the last digit of
        // 18446744073709551615 the value equals the bound 1844674407370955161 and passes; a final
        // 6 lowers the bound by one and is refused.
        ok = text[i] >= '0' && text[i] <= '9' && value <= (UINT64_MAX - digit) / 10;
        value = value * 10 + digit;
    }
    if (!ok || value == 0) {
        error = "not a user id (a decimal number from 1 to 2^64 - 1)";
        return false;
    }
    user = value;
    return true;
}
