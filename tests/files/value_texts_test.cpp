#include "files/value_texts.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ValueTextsTest, FormatTimeByFlags) {
    struct Case {
        int32_t ms;
        uint32_t withMs, separators, hours;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 1, 0, "00:00"},
        {61999, 0, 1, 0, "01:01"},
        {61999, 1, 1, 0, "01:01.999"},
        {61999, 0, 0, 0, "0101"},
        {61999, 1, 0, 0, "0101999"},
        {3723004, 0, 1, 1, "1:02:03"},
        {3723004, 1, 1, 1, "1:02:03.004"},
        {3723004, 0, 0, 1, "10203"},
        {3723004, 1, 0, 1, "10203004"},
        {3723004, 0, 1, 0, "62:03"},          // minutes are not wrapped without hours
        {6000000, 0, 1, 0, "100:00"},
        {59999, 0, 1, 1, "00:59"},             // no hours shown while they are 0
        {INT_MAX, 1, 1, 1, "596:31:23.647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTime(c.ms, c.withMs, c.separators, c.hours), c.text) << c.ms;
}

TEST(ValueTextsTest, FrameTimesTruncateToMilliseconds) {
    EXPECT_EQ(FramesToMilliseconds(1), 16);
    EXPECT_EQ(FramesToMilliseconds(3600), 60000);
    EXPECT_EQ(FramesToMilliseconds(-1), -16);
    EXPECT_EQ(FormatFrameTime(3540, 0, 1, 0), "00:59");
    EXPECT_EQ(FormatFrameTime(61, 1, 1, 0), "00:01.016");
}

TEST(ValueTextsTest, GroupedNumbers) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1.000"},        {1234567, "1.234.567"},
        {100000, "100.000"}, {999999999, "999.999.999"}, {-1500, "-1.500"}, {INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatGroupedNumber(value), text) << value;
}

}  // namespace
