#pragma once
#include <cstdint>

// The engine's "C generator": the rand contract (values 0 to kRandMax, one
// sequence per seed, seed 1 before any seeding) with the same sequence on every
// platform and compiler. All gameplay randomness that peers must share comes
// from it; the C library's rand is used nowhere.
constexpr int32_t kRandMax = 32767;
void SeedRand(uint32_t seed);
int32_t Rand();
// The generator's whole state (what the next draws depend on), for state hashes.
uint32_t GetRandState();

// trunc(Rand() / 32768 * n): an integer in [0, n); 0 for n = 0 or 1.
int32_t RandomInt(int32_t n);
// trunc(Rand() / 32768 * trunc(max * 100001)) / 100000: [0, max] in steps of 0.00001.
float RandomFloat(float max);
// RandomFloat(max) - max / 2: [-max/2, max/2].
float RandomFloatCentered(float max);

// Cosmetic randomness, drawn once so effects can be replayed from an index.
// The Table* draws read the entry at g_RandomTableIndex and advance the index,
// back to 0 after the last entry; they never touch the generator.
constexpr uint32_t kRandomTableSize = 99999;
extern int32_t g_RandomTable[kRandomTableSize];   // Rand() results
extern uint32_t g_RandomTableIndex;               // next entry to use

// Fills every entry with Rand() in order and sets the index to 0.
void FillRandomTable();
int32_t TableRandomInt(int32_t n);
float TableRandomFloat(float max);
float TableRandomFloatCentered(float max);
