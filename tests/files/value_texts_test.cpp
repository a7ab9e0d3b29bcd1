/*
 * Checks the functions that turn game values into texts: times, grouped numbers, level identities,
 * music labels and control hints. Most tests run a table of inputs against exact texts; the
 * identity tests also parse the text back and feed it malformed input. The control hints need
 * state, so their fixture holds an input object whose bindings and pad count the tests change step
 * by step, and later checks build on earlier bindings.
 */
#include "files/value_texts.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "engine/input/input.h"
#include "platform/input/scripted/scripted_input_device.h"

namespace {

TEST(ValueTextsTest, FormatTimeByFlags) {
    struct Case {
        int32_t ms;
        uint32_t withMs, separators, hours;
        const char* text;
    };
    // The largest value is 596 hours, 31 minutes and 23.647 seconds, so the hours are not limited
    // to two digits.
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

// One frame is 16.67 milliseconds and gives 16, and -1 gives -16, so both are cut toward zero.
// Results outside 32 bits are held at the nearest limit on either side.
TEST(ValueTextsTest, FrameTimesTruncateToMilliseconds) {
    EXPECT_EQ(FramesToMilliseconds(1), 16);
    EXPECT_EQ(FramesToMilliseconds(3600), 60000);
    EXPECT_EQ(FramesToMilliseconds(-1), -16);
    EXPECT_EQ(FramesToMilliseconds(INT32_MAX), INT32_MAX) << "held within the range instead of overflowing";
    EXPECT_EQ(FramesToMilliseconds(INT32_MIN), INT32_MIN);
    EXPECT_EQ(FormatFrameTime(3540, 0, 1, 0), "00:59");
    EXPECT_EQ(FormatFrameTime(61, 1, 1, 0), "00:01.016");
}

TEST(ValueTextsTest, GroupedNumbers) {
    // The values are 64 bits wide here, down to the smallest, which has no positive counterpart.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1.000"},        {1234567, "1.234.567"},
        {100000, "100.000"}, {999999999, "999.999.999"}, {-1500, "-1.500"}, {INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatGroupedNumber(value), text) << value;
}

// The text is the length of the first part as four decimal digits, that part, the level name, and
// the number as eight hexadecimal digits. In "0003SeqLvl00001a2b" the 3 cuts off "Seq", the last
// eight digits give 0x1A2B, and "Lvl" is what remains between them.
TEST(ValueTextsTest, LevelIdentityTextsRoundTrip) {
    EXPECT_EQ(BuildLevelIdString("Seq", "Lvl", 0x1A2B), "0003SeqLvl00001a2b");
    EXPECT_EQ(BuildLevelIdString("", "", 0xFFFFFFFFu), "0000ffffffff");
    std::string first = "old", second = "old";
    uint32_t number = 1;
    ASSERT_TRUE(ParseLevelIdString("0003SeqLvl00001a2b", &first, &second, &number));
    EXPECT_EQ(first, "Seq");
    EXPECT_EQ(second, "Lvl");
    EXPECT_EQ(number, 0x1A2Bu);
    // The longest parts that are accepted; one character more in either is refused in the next
    // test.
    const std::string identity(255, 'i'), level(31, 'l');
    ASSERT_TRUE(ParseLevelIdString(BuildLevelIdString(identity, level, 7), &first, &second, &number));
    EXPECT_EQ(first, identity);
    EXPECT_EQ(second, level);
    EXPECT_EQ(number, 7u);
}

// Identity texts are other players' lobby data.
TEST(ValueTextsTest, LevelIdentityTextsThatDoNotFitAreRefused) {
    const std::string refused[] = {
        "",
        "12",
        "9999x",
        "0100ab00000000",                                   // a length beyond the text
        "abcdSeqLvl00001a2b",                               // no decimal length
        "-003SeqLvl00001a2b",
        BuildLevelIdString(std::string(256, 'i'), "L", 1),  // a first text of 256
        BuildLevelIdString("S", std::string(32, 'l'), 1),   // a level name of 32
        "0003SeqLvl00001a2g",                               // no hexadecimal checksum
        "0003SeqLvl 0001a2b",
    };
    for (const std::string& text : refused) {
        // The outputs start with other values, so the checks show that a refused text clears all
        // three instead of leaving old data behind.
        std::string first = "x", second = "x";
        uint32_t number = 5;
        EXPECT_FALSE(ParseLevelIdString(text, &first, &second, &number)) << text;
        EXPECT_EQ(first, "");
        EXPECT_EQ(second, "");
        EXPECT_EQ(number, 0u);
    }
}

// Valid indexes run from 0 to 10; outside them each text is empty. Index 0 is "None" and has no
// author, and only 1 to 4 name a transition.
TEST(ValueTextsTest, MusicLabels) {
    const struct {
        int32_t index;
        const char* track;
        bool author;
        const char* transition;
    } cases[] = {
        {-1, "", false, ""},
        {0, "None", false, ""},
        {1, "First Light", true, "Hard"},
        {4, "Drift", true, "Fade Out, Fade In"},
        {5, "Circuit Logic", true, ""},
        {10, "Homecoming", true, ""},
        {11, "", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMusicTrackName(c.index), c.track) << c.index;
        EXPECT_EQ(!GetMusicAuthorName(c.index).empty(), c.author) << c.index;
        EXPECT_EQ(GetMusicTransitionName(c.index), c.transition) << c.index;
    }
    EXPECT_EQ(GetMusicTransitionName(2), "Fade Out, Hard In");
    EXPECT_EQ(GetMusicTransitionName(3), "Crossfade");
    EXPECT_FALSE(GetMusicShopAddress().empty());
}

class ControlHintTest : public ::testing::Test {
protected:
    // Binds the actions (id, code); 0 leaves one unbound.
    void Bind(std::initializer_list<std::pair<uint32_t, uint32_t>> bindings) {
        for (const auto& [id, code] : bindings) {
            // An action that exists is bound again instead of added twice, so a later Bind
            // replaces its code.
            CInputAction* action = input.FindAction(id);
            if (!action)
                action = input.AddAction(id, "action", id >= 1 && id % 2 == 1 ? 1 : 0, 0, 0, 0);
            action->boundCode = code;
        }
    }
    std::string Hint(const char* word, bool shortForm = false) { return ReplaceControlHints(&input, word, shortForm); }

    // Has to stand before input, which is constructed with it: members are built in the order they
    // are declared.
    ScriptedInputDevice device;
    CInput input{device};
};

// Actions 8 and 10 are the keys for shoot and dash, and without a binding the hint is the bare
// word. The menu hints name keys though no menu action is bound. An unknown word gives an empty
// text.
TEST_F(ControlHintTest, KeyboardHints) {
    EXPECT_EQ(Hint("shoot"), "Shoot") << "unbound";
    EXPECT_EQ(Hint("dash", true), "Dash");
    Bind({{8, 57}, {10, 42}});
    EXPECT_EQ(Hint("shoot"), "SPACE on your keyboard");
    EXPECT_EQ(Hint("shoot", true), "SPACE");
    EXPECT_EQ(Hint("dash"), "L SHIFT on your keyboard");
    EXPECT_EQ(Hint("menuOk"), "ENTER on your keyboard");
    EXPECT_EQ(Hint("menuBack", true), "ESC");
    EXPECT_EQ(Hint("Shoot"), "") << "case-sensitive";
    EXPECT_EQ(Hint("jump"), "");

    EXPECT_EQ(Hint("move"), "Up, Down, Left and Right") << "unbound";
    Bind({{4, 208}, {6, 203}, {0, 200}, {2, 205}});
    EXPECT_EQ(Hint("move", true), "ARROW KEYS") << "the four arrows in any arrangement";
    EXPECT_EQ(Hint("move"), "the arrow keys on your keyboard");
    // For the keys, action 0 is up, 6 left, 2 down and 4 right, so these codes read W, A, S and D.
    Bind({{4, 32}, {6, 30}, {0, 17}, {2, 31}});
    EXPECT_EQ(Hint("move"), "W, A, S and D on your keyboard") << "up, left, down, right";
    EXPECT_EQ(Hint("move", true), "W, A, S and D");
    // One unbound direction is enough to drop the whole key list; the menu hint does not depend on
    // these actions.
    Bind({{0, 0}});
    EXPECT_EQ(Hint("move"), "Up, Down, Left and Right");
    EXPECT_EQ(Hint("moveMenu"), "the arrow keys on your keyboard");
    EXPECT_EQ(Hint("moveMenu", true), "ARROW KEYS");
}

TEST_F(ControlHintTest, PadHintsWhileAPadIsTheDevice) {
    Bind({{8, 57}, {9, 1}, {13, 2}});
    EXPECT_EQ(Hint("shoot"), "SPACE on your keyboard") << "no pad";
    // The bindings stay the same; the open pad alone switches the hint from the key to the pad
    // button.
    input.openPadCount = 1;
    EXPECT_EQ(Hint("shoot"), "A on your gamepad");
    EXPECT_EQ(Hint("shoot", true), "A");
    EXPECT_EQ(Hint("menuOk"), "B on your gamepad");
    EXPECT_EQ(Hint("menuBack"), "ESC on your keyboard") << "an unbound pad action falls back to the key";
    EXPECT_EQ(Hint("dash"), "Dash");

    // Four directions on one stick or on the D-Pad shrink to its name. The last row mixes two, so
    // each is listed, in the order up, left, down, right.
    const struct {
        uint32_t right, left, up, down;
        const char* text;
        const char* shortText;
    } moves[] = {
        {17, 18, 20, 19, "the left stick on your gamepad", "LS"},
        {23, 24, 26, 25, "the right stick on your gamepad", "RS"},
        {29, 30, 31, 32, "Stick 3 on your gamepad", "Stick 3"},
        {35, 36, 37, 38, "Stick 4 on your gamepad", "Stick 4"},
        {44, 43, 41, 42, "the D-Pad on your gamepad", "D-PAD"},
        {44, 18, 41, 19, "D-PAD UP, LS LEFT, LS DOWN and D-PAD RIGHT on your gamepad",
         "D-PAD UP, LS LEFT, LS DOWN and D-PAD RIGHT"},
    };
    for (const auto& m : moves) {
        Bind({{5, m.right}, {7, m.left}, {1, m.up}, {3, m.down}});
        EXPECT_EQ(Hint("move"), m.text);
        EXPECT_EQ(Hint("move", true), m.shortText);
        // The menu has its own four pad actions, 15 to 18, and follows the same rules with the
        // same codes.
        Bind({{16, m.right}, {18, m.left}, {15, m.up}, {17, m.down}});
        EXPECT_EQ(Hint("moveMenu"), m.text);
    }
    // The other three pad directions are still bound, but a pad hint needs all four, so the keys
    // bound here are used.
    Bind({{1, 0}, {4, 200}, {6, 203}, {0, 208}, {2, 205}});
    EXPECT_EQ(Hint("move", true), "ARROW KEYS") << "one pad direction unbound: the keyboard rule";
}

}  // namespace
