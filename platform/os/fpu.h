#pragma once
#include <cstdint>

// The floating-point control state, in the field values the engine was
// written against. On x86-64 the precision field is the x87 unit's (long
// double arithmetic) and the rounding field covers both the SSE unit (float
// and double arithmetic) and the x87 unit; elsewhere precision is fixed by the
// type and reads as 24-bit.
constexpr uint32_t kOsFpPrecisionMask = 0x30000;
constexpr uint32_t kOsFpPrecision24 = 0x20000;
constexpr uint32_t kOsFpPrecision53 = 0x10000;
constexpr uint32_t kOsFpPrecision64 = 0x00000;
constexpr uint32_t kOsFpRoundingMask = 0x300;
constexpr uint32_t kOsFpRoundNearest = 0x000;
constexpr uint32_t kOsFpRoundDown = 0x100;
constexpr uint32_t kOsFpRoundUp = 0x200;
constexpr uint32_t kOsFpRoundTowardZero = 0x300;

// Sets the fields selected by mask to value (mask 0 only reads) and answers
// the control word afterwards. A rounding field that differs between the SSE
// and x87 units reads as the one that is not rounding to nearest.
uint32_t OsControlFp(uint32_t value, uint32_t mask);
