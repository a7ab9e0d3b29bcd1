/*
 * Adds or subtracts a repeating key sum over a block; both directions share one loop, so they
 * cannot drift apart.
 */
#include "engine/core/container_format.h"

namespace {

// Walks the three decimal digits of the position instead of dividing per byte.
template <int Sign>
void Apply(const uint8_t (&key)[kScrambleKeyLength], uint8_t* bytes, size_t length) {
    size_t ones = 0, tens = 0, hundreds = 0;
    for (size_t p = 0; p < length; ++p) {
        // Position 237 uses key[7], key[3] and key[2].
        const uint8_t sum = uint8_t(key[ones] + key[tens] + key[hundreds]);
        // The cast wraps modulo 256: 250 plus 10 is stored as 4, and 4 minus 10 gives 250 again.
        bytes[p] = uint8_t(bytes[p] + Sign * sum);
        if (++ones == 10) {
            ones = 0;
            if (++tens == 10) {
                tens = 0;
                if (++hundreds == 10)
                    hundreds = 0;
            }
        }
    }
}

}  // namespace

void ScrambleBlock(const uint8_t (&key)[kScrambleKeyLength], uint8_t* bytes, size_t length) {
    Apply<1>(key, bytes, length);
}

void UnscrambleBlock(const uint8_t (&key)[kScrambleKeyLength], uint8_t* bytes, size_t length) {
    Apply<-1>(key, bytes, length);
}
