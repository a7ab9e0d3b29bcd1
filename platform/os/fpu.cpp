/*
 * Maps the engine's floating-point control fields onto the hardware and reads them back. On x86
 * the x87 control word and the SSE control register are edited in place; elsewhere the standard
 * rounding functions do the work and precision requests are ignored. Both versions of the function
 * write the masked fields first, then build the answer from the state as it now stands, which
 * belongs to the calling thread.
 */
#include "platform/os/fpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

namespace {

uint16_t ReadX87() {
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void WriteX87(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// Rounding control bits: 0 nearest, 1 down, 2 up, 3 toward zero, in both units.
uint32_t RoundingField(uint32_t bits) { return bits << 8; }

}  // namespace

uint32_t OsControlFp(uint32_t value, uint32_t mask) {
    if (mask & kOsFpPrecisionMask) {
        uint16_t x87 = ReadX87();
        // The other bits of the word, such as the exception masks, must survive. The unit codes
        // precision as 0, 2 and 3 where the engine has 0x20000, 0x10000 and 0: asking for 53 bits
        // turns 0x037F into 0x027F.
        uint16_t precision = 3;  // 64-bit
        if ((value & kOsFpPrecisionMask) == kOsFpPrecision24)
            precision = 0;
        else if ((value & kOsFpPrecisionMask) == kOsFpPrecision53)
            precision = 2;
        x87 = uint16_t((x87 & ~0x0300) | (precision << 8));
        WriteX87(x87);
    }
    if (mask & kOsFpRoundingMask) {
        const uint32_t rounding = (value & kOsFpRoundingMask) >> 8;
        // kOsFpRoundUp, 0x200, gives rounding 2: 0x0800 in the x87 word and 0x4000 in the SSE
        // register.
        WriteX87(uint16_t((ReadX87() & ~0x0C00) | (rounding << 10)));
        _mm_setcsr((_mm_getcsr() & ~0x6000u) | (rounding << 13));
    }

    const uint16_t x87 = ReadX87();
    uint32_t word = 0;
    switch ((x87 >> 8) & 3) {
    case 0:
        word |= kOsFpPrecision24;
        break;
    case 2:
        word |= kOsFpPrecision53;
        break;
    case 3:
        word |= kOsFpPrecision64;
        break;
    default:
        word |= kOsFpPrecisionMask;  // the reserved setting
        break;
    }
    const uint32_t sse = (_mm_getcsr() >> 13) & 3;
    const uint32_t x87Rounding = (x87 >> 10) & 3;
    word |= RoundingField(sse != 0 ? sse : x87Rounding);
    return word;
}

#else
#include <cfenv>

uint32_t OsControlFp(uint32_t value, uint32_t mask) {
    if (mask & kOsFpRoundingMask) {
        switch (value & kOsFpRoundingMask) {
        case kOsFpRoundDown:
            std::fesetround(FE_DOWNWARD);
            break;
        case kOsFpRoundUp:
            std::fesetround(FE_UPWARD);
            break;
        case kOsFpRoundTowardZero:
            std::fesetround(FE_TOWARDZERO);
            break;
        default:
            std::fesetround(FE_TONEAREST);
            break;
        }
    }
    uint32_t word = kOsFpPrecision24;
    switch (std::fegetround()) {
    case FE_DOWNWARD:
        return word | kOsFpRoundDown;
    case FE_UPWARD:
        return word | kOsFpRoundUp;
    case FE_TOWARDZERO:
        return word | kOsFpRoundTowardZero;
    default:
        return word | kOsFpRoundNearest;
    }
}

#endif
