#pragma once
#include <array>
#include <cstdint>

// Lobby ids of one service: none repeats while it runs, and none tells the
// next. Each is a counter put through a keyed permutation of the 52 bits a
// lobby id leaves free, so uniqueness needs no record of the ids given out.
using LobbyIdKey = std::array<uint64_t, 6>;

// A key from the system's random source.
LobbyIdKey LobbyIdKeyFromSystem();

class LobbyIdSequence {
public:
    // Universe 1, kind 4: a kind whose lower 52 bits the online object's id check leaves free.
    static constexpr uint64_t kBase = 0x0140000000000000ull;
    static constexpr uint64_t kFreeBits = (1ull << 52) - 1;

    explicit LobbyIdSequence(const LobbyIdKey& key) : key(key) {}
    uint64_t Next();

private:
    LobbyIdKey key;
    uint64_t counter = 0;
};
