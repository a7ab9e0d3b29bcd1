// The help topics' texts with their variants, and "helptexts.bin" as bytes.
#include "menus/help_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/little_endian.h"

namespace {

// The title is compared whole, but the text is only searched for part, so wording outside that
// piece can change without touching the table.
struct TopicCase {
    uint32_t topic;
    // What a variant changes depends on the topic: in 23, 1 means one door and 2 some doors; in
    // 27, 1 means one wall node and 0 some; in 25, 3 adds "As mentioned before".
    uint32_t variant;
    // Null makes the text name a default button, "Select" in topic 16 and "Set Input" in topic 26;
    // a given label takes that place.
    const char* label;
    const char* title;
    const char* part;  // a piece of the text; "" for an empty text
};

TEST(HelpTopics, TitlesAndTextsFillTheirPlacesByVariantAndLabel) {
    const TopicCase cases[] = {
        {0, 0, nullptr, "Welcome to Modding!", "You will need a mouse and a keyboard in this section."},
        {4, 0, nullptr, "", ""},
        {6, 0, nullptr, "", ""},
        {13, 0, nullptr, "", ""},
        {17, 0, nullptr, "", ""},
        {16, 0, nullptr, "Mixed Selection", "use the button \"Select\" on the left"},
        {16, 0, "Walls", "Mixed Selection", "use the button \"Walls\" on the left"},
        {23, 1, nullptr, "Doors", "You have created a door. Exactly"},
        {23, 2, nullptr, "Doors", "You have created some doors. Exactly"},
        {24, 0, nullptr, "Enemies", "found in the category \"Gameplay\"."},
        {25, 0, nullptr, "Walls", "Walls can either be fields"},
        {25, 3, nullptr, "Walls", "As mentioned before, walls can either be fields"},
        {26, 0, nullptr, "Inputs", "red button \"Set Input\" in the bottom menu. All objects in the category \"Logic\" can be used as input. To set an input for your selection, press \"Set Input\", then"},
        {26, 0, "Input", "Inputs", "red button \"Input\" in the bottom menu"},
        {27, 1, nullptr, "Next / Previous Node", "You have selected a wall node. To cycle through the selected wall's nodes"},
        {27, 0, nullptr, "Next / Previous Node", "You have selected some wall nodes. To cycle through the selected walls' nodes"},
        {28, 0, nullptr, "Missing Player Spawn", "not enough Player Spawns for the configured level settings. Place more Player Spawns for the stated team, found in the category \"Gameplay\""},
        {30, 0, nullptr, "Invalid Object Placement", "The given Player Spawn's position is invalid. It must be placed inside of a field wall and outside of obstacle walls. The Player Spawn will"},
        {32, 1, nullptr, "Walls", "As mentioned before, walls can be fields"},
        {33, 0, nullptr, "Scripting", "Kelto Pardovel's own scriptig language"},
        {34, 0, "Create", "Create Mode", "leave create mode by pressing \"Create\" again"},
        {35, 0, nullptr, "", ""},
    };
    for (const TopicCase& c : cases) {
        SCOPED_TRACE(c.topic);
        std::string title, text;
        FormHelpTopic(c.topic, c.variant, c.label, title, text);
        EXPECT_EQ(title, c.title);
        // Empty texts need their own check: find("") succeeds at position 0 in any string, so
        // topic 4 would pass with whatever text it had.
        if (*c.part == 0)
            EXPECT_EQ(text, "");
        else
            EXPECT_NE(text.find(c.part), std::string::npos) << text;
        EXPECT_EQ(text.find("%s"), std::string::npos);
    }
}

TEST(HelpTopics, ALabelWithPercentSignsStaysAsItIsAndALongOneIsCut) {
    std::string title, text;
    // The label must go in as plain data. Taken as a format, its %s and %d would ask for arguments
    // that aren't there.
    FormHelpTopic(34, 0, "100%s %d", title, text);
    EXPECT_NE(text.find("\"100%s %d\""), std::string::npos);
    // The exact size expected below needs a label that reaches the limit, so a kHelpTextSize
    // raised beyond what 3000 characters fill needs a longer one here.
    FormHelpTopic(16, 0, std::string(3000, 'x').c_str(), title, text);
    EXPECT_EQ(text.size(), kHelpTextSize - 1);
}

// Builds three little-endian words followed by flag bytes of 1. count and flags are separate so
// that the word can disagree with what follows: (1, 0, 40, 35) claims 40 flags and holds 35.
std::vector<uint8_t> FileBytes(int32_t first, int32_t off, int32_t count, size_t flags) {
    std::vector<uint8_t> bytes(kHelpTextsHeadBytes + flags, 1);
    WriteLittleU32(bytes.data(), uint32_t(first));
    WriteLittleU32(bytes.data() + 4, uint32_t(off));
    WriteLittleU32(bytes.data() + 8, uint32_t(count));
    return bytes;
}

TEST(HelpTextsFile, CountsAreClampedAndAShortFileLeavesWhatItLacks) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t off;
        uint32_t seenUpTo;  // topics below it read 1, the rest stay 0
        // The expected return value. Too few bytes for the clamped count, 40 flag bytes or a first
        // word other than 1 are damage; a count word of 40 or -5 alone is not. Damage doesn't
        // discard what is there: with 20 of 35 flags, those 20 are still taken.
        bool damaged;
    } cases[] = {
        {"whole", FileBytes(1, 1, 35, 35), 1, 35, false},
        {"count 40", FileBytes(1, 0, 40, 35), 0, 35, false},
        {"count 40 with its flags", FileBytes(1, 0, 40, 40), 0, 35, true},
        {"count 10", FileBytes(1, 0, 10, 10), 0, 10, false},
        {"count -5", FileBytes(1, 1, -5, 35), 1, 0, false},
        {"flags cut short", FileBytes(1, 0, 35, 20), 0, 20, true},
        {"inside the head", std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0}, 0, 0, true},
        {"no off word", std::vector<uint8_t>{1, 0, 0}, 0, 0, true},
        {"another first word", FileBytes(2, 1, 35, 35), 1, 35, true},
        {"off word 7", FileBytes(1, 7, 0, 0), 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HelpTextFlags flags;
        EXPECT_EQ(ParseHelpTextFlags(c.bytes, false, flags), c.damaged);
        EXPECT_EQ(flags.off, c.off);
        for (uint32_t t = 0; t < kHelpTopics; ++t)
            EXPECT_EQ(flags.seen[t], t < c.seenUpTo ? 1 : 0) << t;
    }
}

// The test above starts from zeros, where a flag left alone and one cleared look the same. Here
// the flags start at 1 and the file holds ten zeros, so topics 10 and up show the difference.
TEST(HelpTextsFile, AShortFileKeepsTheFlagsItLacksAsTheyWere) {
    HelpTextFlags flags;
    flags.off = 1;
    for (uint8_t& seen : flags.seen)
        seen = 1;
    std::vector<uint8_t> bytes = FileBytes(1, 1, 10, 10);
    for (size_t t = 0; t < 10; ++t)
        bytes[kHelpTextsHeadBytes + t] = 0;
    ParseHelpTextFlags(bytes, false, flags);
    for (uint32_t t = 0; t < kHelpTopics; ++t)
        EXPECT_EQ(flags.seen[t], t < 10 ? 0 : 1) << t;
}

TEST(HelpTextsFile, WhatIsWrittenIsAWholeFileThatReadsBackTheSame) {
    HelpTextFlags flags;
    flags.off = 1;
    // The first and the last topic, so that flags shifted by one or a count one too small would
    // show.
    flags.seen[0] = flags.seen[34] = 1;
    const std::vector<uint8_t> bytes = HelpTextFlagBytes(flags);
    // ASSERT rather than EXPECT, because the reads below would run past the end of a shorter
    // vector.
    ASSERT_EQ(bytes.size(), kHelpTextsFileBytes);
    EXPECT_EQ(ReadLittleU32(bytes.data()), 1u);
    EXPECT_EQ(ReadLittleU32(bytes.data() + 8), kHelpTopics);
    HelpTextFlags again;
    EXPECT_FALSE(ParseHelpTextFlags(bytes, false, again));
    EXPECT_EQ(again.off, 1u);
    for (uint32_t t = 0; t < kHelpTopics; ++t)
        EXPECT_EQ(again.seen[t], flags.seen[t]) << t;
}

}  // namespace
