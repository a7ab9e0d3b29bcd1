#include "platform/store/local/lobby_ids.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr uint64_t kHalfMask = (1ull << 26) - 1;

uint64_t Scramble(uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

}  // namespace

LobbyIdKey LobbyIdKeyFromSystem() {
    LobbyIdKey key{};
    auto* bytes = reinterpret_cast<uint8_t*>(key.data());
    size_t got = 0;
    while (got < sizeof key) {
        const ssize_t n = getrandom(bytes + got, sizeof key - got, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (got < sizeof key) {
        // No random source: ids stay unique, only less hard to guess.
        uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(getpid());
        for (uint64_t& word : key)
            word ^= Scramble(seed++);
    }
    return key;
}

uint64_t LobbyIdSequence::Next() {
    // A balanced Feistel network over two 26-bit halves is a permutation of
    // the 52 bits, whatever the round function: distinct counters give distinct ids.
    uint64_t left = 0;
    uint64_t right = 0;
    do {
        counter = (counter + 1) & kFreeBits;
        left = counter >> 26;
        right = counter & kHalfMask;
        for (uint64_t round : key) {
            const uint64_t mixed = left ^ (Scramble(right ^ round) & kHalfMask);
            left = right;
            right = mixed;
        }
    } while ((left | right) == 0);
    return kBase | (left << 26) | right;
}
