/*
 * Checks the running checksum against fixed values and shows that cutting the input in two at any
 * point, with an empty first or last piece included, gives the same result as one call.
 */
#include "engine/core/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Crc32, KnownValues) {
    CCrc32 empty;
    empty.Update("", 0);
    EXPECT_EQ(empty.GetValue(), 313581u);

    CCrc32 abc;
    abc.Update("abc", 3);
    EXPECT_EQ(abc.GetValue(), 0x6F11427Cu);
    // For the same three bytes Compute gives another number than Update followed by GetValue, so
    // the two results cannot be compared with each other.
    EXPECT_EQ(CCrc32::Compute("abc", 3), 0xCA6598D0u);
}

TEST(Crc32, PiecesEqualWhole) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    CCrc32 whole;
    whole.Update(text.data(), text.size());
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        CCrc32 pieces;
        pieces.Update(text.data(), cut);
        pieces.Update(text.data() + cut, text.size() - cut);
        EXPECT_EQ(pieces.GetValue(), whole.GetValue()) << "cut at " << cut;
    }
}
