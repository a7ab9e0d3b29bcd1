#include "engine/core/random.h"

#include "engine/maths/truncate.h"

int32_t g_RandomTable[kRandomTableSize];
uint32_t g_RandomTableIndex = 0;

namespace {

// The linear congruential generator of the C standard's example rand, on an
// exact 32-bit state.
uint32_t g_randState = 1;

// draw / 32768 * n with the exact product rounded once to f32, as a 24-bit
// floating-point unit forms it, then truncated.
int32_t ScaleDraw(int32_t draw, int32_t n) {
    const double exact = static_cast<double>(draw) / 32768.0 * static_cast<double>(n);
    return TruncateToInt(static_cast<float>(exact));
}

float FloatFromDraw(int32_t draw, float max) {
    const int32_t steps = TruncateToInt(max * 100001.0f);
    return static_cast<float>(ScaleDraw(draw, steps)) / 100000.0f;
}

int32_t NextTableEntry() {
    const uint32_t index = g_RandomTableIndex % kRandomTableSize;   // a stray index never reads outside
    const int32_t draw = g_RandomTable[index];
    g_RandomTableIndex = index + 1 == kRandomTableSize ? 0 : index + 1;
    return draw;
}

}  // namespace

void SeedRand(uint32_t seed) { g_randState = seed; }

uint32_t GetRandState() { return g_randState; }

int32_t Rand() {
    g_randState = g_randState * 1103515245u + 12345u;
    return static_cast<int32_t>((g_randState / 65536u) % 32768u);
}

int32_t RandomInt(int32_t n) { return ScaleDraw(Rand(), n); }

float RandomFloat(float max) { return FloatFromDraw(Rand(), max); }

float RandomFloatCentered(float max) { return RandomFloat(max) - max * 0.5f; }

void FillRandomTable() {
    for (uint32_t i = 0; i < kRandomTableSize; ++i)
        g_RandomTable[i] = Rand();
    g_RandomTableIndex = 0;
}

int32_t TableRandomInt(int32_t n) { return ScaleDraw(NextTableEntry(), n); }

float TableRandomFloat(float max) { return FloatFromDraw(NextTableEntry(), max); }

float TableRandomFloatCentered(float max) { return TableRandomFloat(max) - max * 0.5f; }
