/*
 * Tests recorded input from its text to the state a game reads. ParseInputScript turns a script
 * into events or an error that names the line, and ScriptedInputDevice plays those events back. A
 * poll has a fixed order: SetFramesPlayed when lines are keyed to play, then BeginFrame, which
 * applies the lines now due, then the reads. Mouse motion, typed characters and focus changes are
 * used up by reading them, so a second read in the same poll gives a different answer. Later tests
 * cover files, the environment and the limits on what is loaded.
 */
#include "platform/input/scripted/input_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

// Feeds whole scripts that each hold one mistake and compares the full message, so a change of
// wording or of line counting in the parser shows up here.
TEST(InputScript, RejectsBadScriptsWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 1: expected the header \"kelto-input 1\""},
        {"# only a comment\n", "line 1: expected the header \"kelto-input 1\""},
        {"kelto-input 2\n", "line 1: unsupported recorded-input version"},
        {"kelto-input 1 polls\n", "line 1: expected the header \"kelto-input 1\" or \"kelto-input 1 play\""},
        {"kelto-input 1 play x\n", "line 1: expected the header \"kelto-input 1\""},
        {"0 key 28 down\n", "line 1: expected the header \"kelto-input 1\""},
        {"kelto-input 1\n\n3 key 0 down\n", "line 3: expected: key CODE down|up, CODE 1..255"},
        {"kelto-input 1\n3 key 256 down\n", "line 2: expected: key CODE down|up, CODE 1..255"},
        {"kelto-input 1\n3 key 28 pressed\n", "line 2: expected: key CODE down|up, CODE 1..255"},
        {"kelto-input 1\n5 key 28 down\n4 key 28 up\n", "line 3: frame numbers must not go back"},
        {"kelto-input 1\n-1 key 28 down\n", "line 2: expected a frame number and a command"},
        {"kelto-input 1\nx key 28 down\n", "line 2: expected a frame number and a command"},
        {"kelto-input 1\n0 jump\n", "line 2: unknown command"},
        {"kelto-input 1\n0 text \"abc\n", "line 2: unterminated quote"},
        {"kelto-input 1\n0 text \"\xE2\x82\xAC\"\n", "line 2: text holds a character outside Latin-1"},
        {"kelto-input 1\n0 text abc\n", "line 2: expected: text \"TEXT\""},
        {"kelto-input 1\n0 button 8 down\n", "line 2: expected: button 0..7 down|up"},
        {"kelto-input 1\n0 char 0\n", "line 2: expected: char CODE, CODE 1..255"},
        {"kelto-input 1\n0 pad 0 button 1 down\n", "line 2: expected: pad N ..., N a pad attached on an earlier line"},
        {"kelto-input 1\n0 pad attach Pad\n", "line 2: expected: pad attach \"NAME\" [\"PRODUCT\"]"},
        {"kelto-input 1\n0 pad attach \"P\"\n0 pad 0 axis w 5\n", "line 3: expected: pad N axis x|y|z|rx|ry|rz -1000..1000"},
        {"kelto-input 1\n0 pad attach \"P\"\n0 pad 0 axis x 1001\n", "line 3: expected: pad N axis x|y|z|rx|ry|rz -1000..1000"},
        {"kelto-input 1\n0 pad attach \"P\"\n0 pad 0 hat 36000\n", "line 3: expected: pad N hat ANGLE, -1 or 0..35999"},
        {"kelto-input 1\n0 pad attach \"P\"\n0 pad 0 spin\n", "line 3: unknown pad command"},
        {"kelto-input 1\n0 mouse 1\n", "line 2: expected: mouse DX DY"},
        {"kelto-input 1\n0 key 28 down\n0 pointer 5\n", "line 3: expected: pointer X Y, whole numbers of the GUI scale"},
        {"kelto-input 1\n0 pointer 1.5 2\n", "line 2: expected: pointer X Y, whole numbers of the GUI scale"},
        {"kelto-input 1\n0 pointer 0 100001\n", "line 2: expected: pointer X Y, whole numbers of the GUI scale"},
        {"kelto-input 1\n0 pointer \"1\" 2\n", "line 2: expected: pointer X Y, whole numbers of the GUI scale"},
        {"kelto-input 1\n0 pointer 1 2 3\n", "line 2: expected: pointer X Y, whole numbers of the GUI scale"},
        {"kelto-input 1\n0 key 28 down extra\n", "line 2: expected: key CODE down|up, CODE 1..255"},
        {"kelto-input 1\n+x key 28 down\n", "line 2: expected +POLLS (0..1000000) and a command"},
        {"kelto-input 1\n+-1 key 28 down\n", "line 2: expected +POLLS (0..1000000) and a command"},
        {"kelto-input 1\n++1 key 28 down\n", "line 2: expected +POLLS (0..1000000) and a command"},
        {"kelto-input 1\n+1000001 key 28 down\n", "line 2: expected +POLLS (0..1000000) and a command"},
        {"kelto-input 1\n+ key 28 down\n", "line 2: expected a frame number and a command"},
        {"kelto-input 1\n+5\n", "line 2: expected a frame number and a command"},
        {"kelto-input 1\n+5 key 28\n", "line 2: expected: key CODE down|up, CODE 1..255"},
    };
    for (const Case& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, script, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A failed parse leaves no events behind, even when good lines came before the bad one, as
        // in the case where frame 5 is followed by frame 4. A caller cannot end up playing half a
        // script.
        EXPECT_TRUE(script.events.empty());
    }
}

// Plays one script that uses most commands and checks the device poll by poll. Comments, whether
// on their own line or after a command, are skipped, and the header may follow one.
TEST(InputScript, PlaysItsLinesAtTheirFrames) {
    const char* text =
        "# a recorded run\n"
        "kelto-input 1\n"
        "0 key 28 down      # ENTER\n"
        "0 mouse 5 -3\n"
        "1 key 28 up\n"
        "1 text \"\\\"\xC3\xA9\\\\\"\n"  // typed one a poll
        "1 wheel 120\n"
        "2 pad attach \"Xbox Controller\" \"Xbox Product\"\n"
        "2 pad 0 button 0 down\n"
        "2 pad 0 axis z -1000\n"
        "2 pad 0 hat 4500\n"
        "3 button 2 down\n"
        "3 focus 0\n"
        "5 pad 0 detach\n";
    ScriptedInputDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadScript(text, error)) << error;
    uint8_t keys[kInputKeyCount];
    InputMouseState mouse;
    uint8_t typed[16];

    // The first BeginFrame is frame 0, not 1, so lines keyed to 0 are visible in the very first
    // poll.
    device.BeginFrame();  // frame 0
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[28], kInputDown);
    ASSERT_TRUE(device.ReadMouse(mouse));
    EXPECT_EQ(mouse.motionX, 5);
    EXPECT_EQ(mouse.motionY, -3);
    EXPECT_EQ(device.TakeCharacters(typed, 16), 0);

    device.BeginFrame();  // frame 1
    device.ReadKeyboard(keys);
    EXPECT_EQ(keys[28], 0);
    device.ReadMouse(mouse);
    EXPECT_EQ(mouse.motionX, 0) << "motion is used up by its read";
    EXPECT_EQ(mouse.wheel, 120);
    // The text of frame 1 holds three characters, a quote, an accented e and a backslash, and
    // gives one on each of frames 1, 2 and 3, although the buffer has room for 16.
    ASSERT_EQ(device.TakeCharacters(typed, 16), 1);
    EXPECT_EQ(typed[0], '"');
    EXPECT_EQ(device.CountPads(4), 0);

    device.BeginFrame();  // frame 2
    ASSERT_EQ(device.TakeCharacters(typed, 16), 1);
    // The script is UTF-8, where this letter takes the two bytes C3 A9; the game receives the
    // single Latin-1 byte E9.
    EXPECT_EQ(typed[0], 0xE9);
    EXPECT_EQ(device.CountPads(4), 1);
    InputPadInfo pads[4];
    ASSERT_EQ(device.EnumeratePads(pads, 4), 1);
    EXPECT_STREQ(pads[0].instanceName, "Xbox Controller");
    EXPECT_STREQ(pads[0].productName, "Xbox Product");
    // A pad must be opened into a slot with the handle from the enumeration before ReadPad can use
    // that slot.
    ASSERT_TRUE(device.OpenPad(0, pads[0].handle));
    InputPadState pad;
    ASSERT_TRUE(device.ReadPad(0, pad));
    EXPECT_EQ(pad.buttons[0], kInputDown);
    EXPECT_EQ(pad.z, -1000);
    EXPECT_EQ(pad.hats[0], 4500);
    // The script set hat 0 alone; a hat it does not mention reads as centred, not as angle 0,
    // which would be a direction.
    EXPECT_EQ(pad.hats[1], kInputHatCentred);

    device.BeginFrame();  // frame 3
    ASSERT_EQ(device.TakeCharacters(typed, 16), 1);
    EXPECT_EQ(typed[0], '\\');
    device.ReadMouse(mouse);
    EXPECT_EQ(mouse.buttons[2], kInputDown);
    // The first call reports the focus lost by the script as 0 and uses it up; -1 from the second
    // means no change is waiting.
    EXPECT_EQ(device.TakeFocusChange(), 0);
    EXPECT_EQ(device.TakeFocusChange(), -1);
    // The detach on frame 5 is still to come, so the script is not finished although frame 4 has
    // no line of its own.
    EXPECT_FALSE(device.ScriptFinished());

    device.BeginFrame();  // frame 4
    EXPECT_TRUE(device.ReadPad(0, pad));
    device.BeginFrame();  // frame 5
    EXPECT_FALSE(device.ReadPad(0, pad)) << "a detached pad cannot be read";
    EXPECT_EQ(device.CountPads(4), 0);
    EXPECT_TRUE(device.ScriptFinished());
    EXPECT_EQ(device.Frame(), 5);
}

// Keyed to frames of play, a line waits for its frame however many polls
// pass without one (loading, a pause, a stalled queue), and a poll after
// several frames at once applies every line they reached, in order.
TEST(InputScript, PlayKeyedLinesApplyAtTheirFrameOfPlayWhateverThePolls) {
    const char* text =
        "kelto-input 1 play\n"
        "0 key 200 down\n"
        "3 key 200 up\n"
        "3 key 205 down\n"
        "5 key 205 up\n"
        "5 key 208 down\n";
    // One poll: what the game reports before it and which of the three keys must then be held.
    struct Poll {
        uint32_t framesPlayed;  // told before the poll
        bool up, right, down;   // held at the poll
    };
    // Repeated counts stand for polls in which play did not advance, and nothing may change there.
    // The last row jumps from 3 to 6, past the lines of frame 5, which must both be applied in
    // that one poll: right goes up and down goes down.
    const Poll polls[] = {
        {0, true, false, false},  {0, true, false, false}, {1, true, false, false}, {2, true, false, false},
        {2, true, false, false},  {2, true, false, false}, {3, false, true, false}, {3, false, true, false},
        {6, false, false, true},
    };
    ScriptedInputDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadScript(text, error)) << error;
    uint8_t keys[kInputKeyCount];
    for (size_t i = 0; i < std::size(polls); ++i) {
        SCOPED_TRACE(i);
        // The count has to be told before BeginFrame, since that is the call that compares it with
        // the waiting lines.
        device.SetFramesPlayed(polls[i].framesPlayed);
        device.BeginFrame();
        ASSERT_TRUE(device.ReadKeyboard(keys));
        EXPECT_EQ(keys[200] != 0, polls[i].up);
        EXPECT_EQ(keys[205] != 0, polls[i].right);
        EXPECT_EQ(keys[208] != 0, polls[i].down);
    }
    EXPECT_TRUE(device.ScriptFinished());
}

// One poll begun after the game told the frames of play: the arrow keys and
// Enter read down, by name, and a character typed.
std::string ReadOnePoll(ScriptedInputDevice& device, uint32_t framesPlayed) {
    // Keeps the order a game must follow, the frame count first, then the poll, then the reads.
    // The result is a short string such as "down b", so that a whole run can be compared as a
    // list.
    device.SetFramesPlayed(framesPlayed);
    device.BeginFrame();
    uint8_t keys[kInputKeyCount];
    if (!device.ReadKeyboard(keys))
        return "no keyboard";
    std::string read;
    // The order of this table is the order of names in the result, whatever order the keys were
    // pressed in. Typed characters come after them.
    const std::pair<int32_t, const char*> named[] = {{200, "up "}, {205, "right "}, {208, "down "}, {28, "enter "}};
    for (const auto& [code, name] : named)
        read += keys[code] ? name : "";
    uint8_t typed[4];
    const int32_t took = device.TakeCharacters(typed, 4);
    // The count is raised to at least 0 before the conversion, because a negative one would become
    // a huge size_t.
    read.append(reinterpret_cast<const char*>(typed), size_t(std::max(took, 0)));
    return read;
}

// Once play has ended no frame of play passes; lines written "+N" go on
// into the menus, counted in polls from the line before: a key held for a
// poll, a tap, a text typed one a poll.
TEST(InputScript, RelativeLinesGoOnInPollsAfterPlayEnds) {
    const char* text =
        "kelto-input 1 play\n"
        "0 key 200 down\n"
        "4 key 200 up\n"       // the last frame of play
        "+3 key 28 down\n"     // poll 5
        "+1 key 28 up\n"       // poll 6
        "+0 key 205 down\n"
        "+0 key 205 up\n"      // a tap on poll 6
        "+2 text \"ab\"\n"     // from poll 8
        "+1 key 208 down\n";   // poll 9
    // One entry a poll, matched by index with the expected list. Play stops at 4 from poll 2 on,
    // so whatever happens later can come from the relative lines alone.
    const uint32_t framesPlayed[] = {0, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    // Traced: the key goes up on poll 2, +3 puts Enter on poll 5, and +1 releases it on poll 6,
    // where the tap of the right key also reads as down. +2 starts the text on poll 8. The final
    // +1 counts from the start of that text, not its end, so "down " and the second letter share
    // poll 9.
    const std::vector<std::string> expected = {"up ", "up ", "", "", "", "enter ", "right ", "", "a", "down b", "down "};
    ScriptedInputDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadScript(text, error)) << error;
    std::vector<std::string> read;
    for (uint32_t frames : framesPlayed)
        read.push_back(ReadOnePoll(device, frames));
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(device.ScriptFinished());
}

// "+N" counts from the poll the line before applied, however it was keyed;
// a plain line after one waits for it.
TEST(InputScript, RelativeLinesCountFromTheLineBefore) {
    // Key 29 is just the line before; key 28 is the one watched. After a line at 2, +3 gives poll
    // 5. A plain 3 after +10 waits until poll 10, as lines keep their order. In the play script
    // whose count stays at 0, the line for frame 5 is not reached, so the relative line behind it
    // does not start either.
    const struct {
        const char* text;
        uint32_t framesPlayed;  // told before every poll
        int32_t downAt;         // first poll key 28 reads down; -1 never
    } cases[] = {
        {"kelto-input 1\n+3 key 28 down\n", 0, 3},
        {"kelto-input 1\n2 key 29 down\n+3 key 28 down\n", 0, 5},
        {"kelto-input 1\n+10 key 29 down\n3 key 28 down\n", 0, 10},
        {"kelto-input 1\n+0 key 28 down\n", 0, 0},
        {"kelto-input 1 play\n0 key 29 down\n+4 key 28 down\n", 0, 4},
        {"kelto-input 1 play\n5 key 29 down\n+1 key 28 down\n", 0, -1},
        {"kelto-input 1 play\n5 key 29 down\n+1 key 28 down\n", 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptedInputDevice device;
        std::string error;
        ASSERT_TRUE(device.LoadScript(c.text, error)) << error;
        int32_t downAt = -1;
        uint8_t keys[kInputKeyCount];
        // Twenty polls are well beyond the latest expected one, 10, so a key not seen by then
        // leaves downAt at -1 and the loop still ends.
        for (int32_t poll = 0; poll < 20 && downAt < 0; ++poll) {
            device.SetFramesPlayed(c.framesPlayed);
            device.BeginFrame();
            ASSERT_TRUE(device.ReadKeyboard(keys));
            if (keys[28])
                downAt = poll;
        }
        EXPECT_EQ(downAt, c.downAt);
    }
}

// While held, BeginFrame may be called freely without moving the script. Both lines would have
// been passed during the five held polls if these counted.
TEST(InputScript, AHeldScriptCountsNoPollAndAppliesNoLine) {
    ScriptedInputDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadScript("kelto-input 1\n1 key 28 down\n2 key 28 up\n", error)) << error;
    uint8_t keys[kInputKeyCount];
    // This poll is frame 0, taken before the hold, so the first poll after release must be frame 1
    // and bring the key down.
    device.BeginFrame();
    device.HoldScript(true);
    for (int poll = 0; poll < 5; ++poll)
        device.BeginFrame();
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[28], 0) << "poll 1's line waits";
    EXPECT_EQ(device.Frame(), 0);
    device.HoldScript(false);
    device.BeginFrame();
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_NE(keys[28], 0);
    EXPECT_EQ(device.Frame(), 1);
}

// The game keeps the last character of a poll, so a script types one a
// poll: each character of a text in order, however long, and char lines that
// meet on one poll; the line after them keeps its poll.
TEST(InputScript, TextIsTypedOneCharacterAPollFromItsFrame) {
    const std::string longText(3000, 'x');  // beyond a take's buffer and a menu input's length
    const struct {
        std::string lines;
        std::string typed;
    } cases[] = {
        {"2 text \"\"\n", ""},
        {"2 text \"a\"\n", "a"},
        {"2 text \"gl hf\"\n", "gl hf"},
        {"2 text \"\xC3\xA9t\xC3\xA9\"\n", "\xE9t\xE9"},  // UTF-8 in, Latin-1 out
        {"2 char 97\n2 char 98\n2 text \"cd\"\n", "abcd"},
        {"2 text \"" + longText + "\"\n", longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 40));
        ScriptedInputDevice device;
        std::string error;
        // The key line on frame 3 is added behind the text to show that a long text does not delay
        // what follows it: the key is down on poll 3 while characters are still being typed.
        ASSERT_TRUE(device.LoadScript("kelto-input 1\n" + c.lines + "3 key 28 down\n", error)) << error;
        // Counted in the Latin-1 bytes the game receives, not in the UTF-8 bytes of the script, so
        // the accented case counts 3 and not 5.
        const int32_t count = int32_t(c.typed.size());
        std::string typed;
        for (int32_t poll = 0; poll <= count + 3; ++poll) {
            device.BeginFrame();
            uint8_t taken[16];
            const int32_t took = device.TakeCharacters(taken, 16);
            // Typing starts on poll 2 and takes one poll a character, so four characters use polls
            // 2 to 5. The buffer holds 16, so two characters arriving together would be noticed.
            ASSERT_EQ(took, poll >= 2 && poll < 2 + count ? 1 : 0) << "poll " << poll;
            typed.append(reinterpret_cast<const char*>(taken), size_t(took));
            uint8_t keys[kInputKeyCount];
            ASSERT_TRUE(device.ReadKeyboard(keys));
            ASSERT_EQ(keys[28] != 0, poll >= 3) << "poll " << poll;
            // The script ends with the later of its two parts: the key line on poll 3 or the last
            // character on poll count + 1. For four characters that is poll 5; for an empty text
            // it is poll 3.
            ASSERT_EQ(device.ScriptFinished(), poll >= std::max(3, count + 1)) << "poll " << poll;
        }
        EXPECT_EQ(typed, c.typed);
    }
}

TEST(InputScript, LoadsFromAFileAndNamesItInErrors) {
    TempDir dir;
    const std::string path = dir / "run.txt";
    const std::string text = "kelto-input 1\n0 key 57 down\n";
    ASSERT_TRUE(OsWriteFile(path, text.data(), text.size()));
    ScriptedInputDevice device;
    std::string error;
    EXPECT_TRUE(device.LoadScriptFile(path, error)) << error;
    const std::string bad = "kelto-input 1\n0 key 57\n";
    // Overwrites the same file and loads it into the same device, so the result must come from the
    // new contents and not from the load that succeeded before.
    ASSERT_TRUE(OsWriteFile(path, bad.data(), bad.size()));
    EXPECT_FALSE(device.LoadScriptFile(path, error));
    // Errors in the contents put the path before the parser's own message, while a file that
    // cannot be read gets the "cannot read" form instead.
    EXPECT_EQ(error, path + " line 2: expected: key CODE down|up, CODE 1..255");
    EXPECT_FALSE(device.LoadScriptFile(dir / "none.txt", error));
    // The / operator binds tighter than +, so the path is joined first and the text is added
    // around it.
    EXPECT_EQ(error, "cannot read " + dir / "none.txt" + ": missing");
}

TEST(InputScript, OnlyARegularFileBelowTheCapIsRead) {
    TempDir dir;
    // A named pipe with no writer. Opening one for reading in the ordinary blocking way would hang
    // the test, so the kind of file has to be settled without waiting on it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(OsCreateDirectories(dir / "folder"));
    // One byte over the cap, though every line of it is valid.
    std::string big = "kelto-input 1\n";
    // The loop goes on while the text still fits, so it stops strictly above the cap and at the
    // end of a whole line. Size is then the one reason left to refuse it.
    while (big.size() <= kInputScriptMaxBytes)
        big += "0 key 57 down\n";
    ASSERT_TRUE(OsWriteFile(dir / "big.txt", big.data(), big.size()));
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {"/dev/zero", "not a regular file"},  // would grow memory without end
        {dir / "fifo", "not a regular file"},  // would wait for a writer for ever
        {dir / "folder", "not a regular file"},
        {dir / "big.txt", "too large"},
    };
    for (const auto& c : cases) {
        ScriptedInputDevice device;
        std::string error;
        EXPECT_FALSE(device.LoadScriptFile(c.path, error)) << c.path;
        EXPECT_EQ(error, "cannot read " + c.path + ": " + c.why);
    }
}

TEST(InputScript, MotionThatPilesUpSaturates) {
    // 30,000 lines of the largest motion in one frame: far past 32 bits.
    std::string text = "kelto-input 1\n";
    // Motion adds up to 30,000 x 100,000 = 3,000,000,000, beyond the 2,147,483,647 a signed 32-bit
    // value can hold. The wheel moves on odd rounds only, 15,000 x 100,000 = 1,500,000,000, which
    // fits and must come out exact.
    for (int i = 0; i < 30000; ++i)
        text += (i % 2 ? "1 mouse 100000 -100000\n1 wheel 100000\n" : "1 mouse 100000 -100000\n");
    ScriptedInputDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadScript(text, error)) << error;
    InputMouseState mouse;
    // The lines are keyed to frame 1, so the first poll passes with nothing and the second applies
    // them all at once.
    device.BeginFrame();
    device.BeginFrame();
    ASSERT_TRUE(device.ReadMouse(mouse));
    // The sum stops at the limit of its own sign. Wrapping round instead would turn a large
    // movement to the right into one to the left.
    EXPECT_EQ(mouse.motionX, INT32_MAX);
    EXPECT_EQ(mouse.motionY, INT32_MIN);
    EXPECT_EQ(mouse.wheel, 1500000000);
    ASSERT_TRUE(device.ReadMouse(mouse));
    EXPECT_EQ(mouse.motionX, 0) << "used up by the read";
}

TEST(InputScript, HeadlessRunsGetTheScriptedDevicesWithTheirRecording) {
    TempDir dir;
    const std::string path = dir / "run.txt";
    const std::string text = "kelto-input 1\n0 key 57 down\n";
    ASSERT_TRUE(OsWriteFile(path, text.data(), text.size()));
    // Declared outside the inner block so that headless mode covers both halves of the test, the
    // script that loads and the one that does not exist.
    ScopedEnv headless("KELTO_HEADLESS", "1");
    {
        // The block ends this setting and the first device before the second half names another
        // script.
        ScopedEnv script("KELTO_INPUT_SCRIPT", path);
        std::string error;
        std::unique_ptr<IInputDevice> device = CreateInputDevice(error);
        ASSERT_NE(device, nullptr) << error;
        device->BeginFrame();
        uint8_t keys[kInputKeyCount];
        device->ReadKeyboard(keys);
        EXPECT_EQ(keys[57], kInputDown);
    }
    ScopedEnv script("KELTO_INPUT_SCRIPT", dir / "missing.txt");
    std::string error;
    // A script that was asked for but cannot be read makes creation fail with a message; the run
    // does not go on with a device that plays nothing.
    EXPECT_EQ(CreateInputDevice(error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A key, mouse button or pad button that the script presses and releases on
// one frame reads as down in that poll and up in the next, as does one held
// for a frame; one held longer reads as down throughout. A press made before
// a poll that read nothing (reads suspended) is not read a poll later.
TEST(InputScript, APressReadsAsDownForAtLeastOnePollEvenReleasedOnItsFrame) {
    // One kind of input that can be pressed, with the command that presses it and a way to read
    // it. The readers capture nothing, so plain function pointers are enough.
    struct Kind {
        const char* name;
        const char* down;  // the script's command, then " down" or " up"
        uint8_t (*read)(ScriptedInputDevice&);
    };
    const Kind kinds[] = {
        {"key", "key 28", [](ScriptedInputDevice& d) {
             uint8_t keys[kInputKeyCount];
             d.ReadKeyboard(keys);
             return keys[28];
         }},
        {"mouse button", "button 1", [](ScriptedInputDevice& d) {
             InputMouseState mouse;
             d.ReadMouse(mouse);
             return mouse.buttons[1];
         }},
        {"pad button", "pad 0 button 3", [](ScriptedInputDevice& d) {
             InputPadState pad;
             d.ReadPad(0, pad);
             return pad.buttons[3];
         }},
    };
    // A press and a release by frame, with the reading expected in each of five polls. The release
    // may not come before the press, as the parser refuses frame numbers that go back.
    struct Case {
        const char* name;
        int32_t downFrame, upFrame;
        int32_t unreadPoll;    // a poll whose reads are skipped, -1 none
        const char* expected;  // per poll 0..4: D down, u up, - not read
    };
    // A tap within poll 1 and a press released on poll 2 look the same, "uDuuu": down once, then
    // up. In the last case poll 1 is not read, and poll 2 must read up, because the kept press
    // belongs to its own poll and is not saved for the next read.
    const Case cases[] = {
        {"down and up in one poll", 1, 1, -1, "uDuuu"},
        {"down in one poll, up in the next", 1, 2, -1, "uDuuu"},
        {"held over three polls", 1, 4, -1, "uDDDu"},
        {"tapped before an unread poll", 1, 1, 1, "u-uuu"},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            // The pad is attached in every script, also for the key and the mouse button, so that
            // one text layout serves the three kinds.
            const std::string text = std::string("kelto-input 1\n0 pad attach \"Pad\"\n") +
                                     std::to_string(c.downFrame) + " " + kind.down + " down\n" +
                                     std::to_string(c.upFrame) + " " + kind.down + " up\n";
            ScriptedInputDevice device;
            std::string error;
            ASSERT_TRUE(device.LoadScript(text, error)) << error;
            std::string seen;
            for (int32_t poll = 0; poll < 5; ++poll) {
                device.BeginFrame();
                if (poll == 0) {
                    // Opened after the first BeginFrame, since the attach line is applied there
                    // and no pad exists before it.
                    ASSERT_TRUE(device.OpenPad(0, 0));
                }
                // The reader must not be called at all on the skipped poll, as reading is what
                // this case leaves out. The conditional picks '-' first, so the call does not
                // happen.
                seen += poll == c.unreadPoll ? '-' : kind.read(device) == kInputDown ? 'D' : 'u';
            }
            EXPECT_EQ(seen, c.expected);
        }
    }
}

// Order within a frame matters here. The motion of 40, 40 comes before the pointer line and is
// dropped, while 3, -2 comes after it and is kept, so the read gives a position plus a small
// motion and not 43, 38.
TEST(InputScript, APointerLinePlacesTheCursorForOneReadAndMotionBeforeItNoLongerCounts) {
    ScriptedInputDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadScript("kelto-input 1\n0 mouse 40 40\n0 pointer -100000 250\n0 mouse 3 -2\n", error))
        << error;
    InputMouseState mouse;
    device.BeginFrame();
    ASSERT_TRUE(device.ReadMouse(mouse));
    EXPECT_EQ(mouse.placed, 1);
    EXPECT_EQ(mouse.placeX, -100000) << "the cursor's own clamp takes it to the edge";
    EXPECT_EQ(mouse.placeY, 250);
    EXPECT_EQ(mouse.motionX, 3);
    EXPECT_EQ(mouse.motionY, -2);
    device.BeginFrame();
    ASSERT_TRUE(device.ReadMouse(mouse));
    // The placement is used up by the read before, so without a new pointer line the cursor is
    // free to move again and is not pinned to the old spot.
    EXPECT_EQ(mouse.placed, 0);
}
