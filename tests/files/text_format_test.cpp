/*
 * Checks time and number texts against tables of exact results. Frame counts become milliseconds
 * at 60 a second and then text, so the FormatFrameTime checks cover both steps at once.
 */
#include <gtest/gtest.h>

#include <limits>

#include "files/text_format.h"

TEST(TextFormatTest, TimesByFlags) {
    struct Case {
        int32_t milliseconds;
        uint32_t withMilliseconds, withSeparators, withHours;
        const char* text;
    };
    // Hours appear only when asked for and not 0, without a leading zero: 3723000 gives 1:02:03.
    // Without them the minutes run on, 62:03. Milliseconds are cut off, not rounded.
    const Case cases[] = {
        {83456, 1, 1, 0, "01:23.456"},
        {83456, 0, 0, 0, "0123"},
        {83456, 1, 0, 0, "0123456"},
        {83456, 0, 1, 1, "01:23"},
        {3723000, 0, 1, 1, "1:02:03"},
        {3723000, 0, 1, 0, "62:03"},
        {3723456, 1, 1, 1, "1:02:03.456"},
        {3723456, 1, 0, 1, "10203456"},
        {3723000, 0, 0, 1, "10203"},
        {0, 1, 1, 1, "00:00.000"},
        {5999999, 1, 1, 0, "99:59.999"},
        {6000000, 1, 1, 0, "100:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTime(c.milliseconds, c.withMilliseconds, c.withSeparators, c.withHours), c.text)
            << c.milliseconds << " " << c.withMilliseconds << c.withSeparators << c.withHours;
}

// 59 frames are 983.33 milliseconds and give 983; negative counts are cut toward zero too.
TEST(TextFormatTest, FramesBecomeMillisecondsTruncated) {
    EXPECT_EQ(FramesToMilliseconds(59), 983);
    EXPECT_EQ(FramesToMilliseconds(60), 1000);
    EXPECT_EQ(FramesToMilliseconds(-59), -983);
    EXPECT_EQ(FramesToMilliseconds(359940), 5999000);
    EXPECT_EQ(FramesToMilliseconds(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max())
        << "held within the range instead of overflowing";
    EXPECT_EQ(FormatFrameTime(60, 1, 1, 0), "00:01.000");
    // 3725 frames are 62083 milliseconds.
    EXPECT_EQ(FormatFrameTime(3725, 1, 1, 1), "01:02.083");
    EXPECT_EQ(FormatFrameTime(216000, 1, 1, 1), "1:00:00.000");
}

TEST(TextFormatTest, NumbersGroupedByThreeFromTheRight) {
    struct Case {
        int32_t number;
        const char* text;
    };
    // The smallest value has no positive counterpart in 32 bits, so its sign cannot simply be
    // flipped.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1.000"},
        {12345, "12.345"},
        {1234567, "1.234.567"},
        {999999999, "999.999.999"},
        {std::numeric_limits<int32_t>::max(), "2.147.483.647"},
        {-1234, "-1.234"},
        {std::numeric_limits<int32_t>::min(), "-2.147.483.648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGroupedNumber(c.number), c.text) << c.number;
}
