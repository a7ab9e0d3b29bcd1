/*
 * Drives the input object one poll at a time over a scripted device and checks what each poll
 * leaves in its public state: mouse records, key arrays, typed characters, focus flags and the
 * cursor capture. The tests share one rhythm: change the device, poll with Frame or Update, then
 * read the fields. The fixture starts the object before the test body runs. The last test builds
 * its own device and object, because it needs a pad attached before the start and reads the log
 * after the object is gone.
 */
#include <string>

#include "engine/core/engine.h"
#include "platform/os/files.h"
#include "tests/engine/input/input_fixture.h"

namespace {

class InputPollTest : public InputTest {
protected:
    // The base set-up has to run first: the input object writes its start-up lines to the log in
    // the folder set there.
    void SetUp() override {
        InputTest::SetUp();
        Start();
    }
};

}  // namespace

TEST_F(InputPollTest, MouseMotionIsScaledAndSummedIntoTheCursor) {
    // The factor is 1.5 x 2 = 3, so the later -2 counts give -6 and the cursor ends at 30 - 6 =
    // 24.
    g_Settings.mouseSensitivity = 2.0f;
    device.MoveMouse(10, -4);
    Frame();
    // Taken once and read after later polls too, so this holds only while the record is updated in
    // place.
    const CMouseRecord& mouse = input->mice[0];
    EXPECT_FLOAT_EQ(mouse.motion[0], 30.0f) << "10 counts x 1.5 x sensitivity 2";
    EXPECT_FLOAT_EQ(mouse.motion[1], -12.0f);
    device.MoveMouse(-2, 0);
    Frame();
    EXPECT_FLOAT_EQ(mouse.motion[0], -6.0f);
    EXPECT_FLOAT_EQ(mouse.cursorX, 24.0f);
    EXPECT_FLOAT_EQ(mouse.cursorY, -12.0f);
    Frame();
    EXPECT_FLOAT_EQ(mouse.motion[0], 0.0f) << "motion is counted per read";
    EXPECT_FLOAT_EQ(mouse.cursorX, 24.0f);
}

TEST_F(InputPollTest, ButtonsAndWheelKeepThisAndThePreviousFrame) {
    device.SetMouseButton(0, true);
    device.TurnWheel(-240);
    Frame();
    // One button goes up and another down between the same two polls; the wheel is not touched
    // again, so its -240 moves to the previous state and the current one is 0.
    device.SetMouseButton(0, false);
    device.SetMouseButton(7, true);
    Frame();
    const CMouseRecord& mouse = input->mice[0];
    EXPECT_EQ(mouse.previous.buttons[0], kInputDown);
    EXPECT_EQ(mouse.current.buttons[0], 0) << "released now, held before: a click";
    EXPECT_EQ(mouse.current.buttons[7], kInputDown);
    EXPECT_EQ(mouse.previous.wheel, -240);
    EXPECT_EQ(mouse.current.wheel, 0);
    for (int32_t i = 1; i < CInput::kMouseRecordCount; ++i) {
        EXPECT_EQ(input->mice[i].current.buttons[7], kInputDown) << "record " << i << " mirrors the system mouse";
        EXPECT_EQ(input->mice[i].previous.wheel, -240);
    }
}

TEST_F(InputPollTest, KeysKeepThisAndThePreviousFrame) {
    // 28 and 156 are the main and the numeric Enter key, and each has an entry of its own.
    device.SetKey(28, true);
    Frame();
    EXPECT_EQ(input->keys[28], 1);
    EXPECT_EQ(input->previousKeys[28], 0);
    // Key 28 gets no new event here; being held is enough to read 1 in both arrays.
    device.SetKey(156, true);
    Frame();
    EXPECT_EQ(input->keys[28], 1);
    EXPECT_EQ(input->previousKeys[28], 1);
    EXPECT_EQ(input->keys[156], 1);
    device.ReleaseAllKeys();
    Frame();
    EXPECT_EQ(input->keys[28], 0);
    EXPECT_EQ(input->previousKeys[156], 1);
}

TEST_F(InputPollTest, DeviceReadFailures) {
    device.SetKey(30, true);
    device.SetMouseButton(1, true);
    device.FailReads(InputDeviceKind::Keyboard, 1);
    device.FailReads(InputDeviceKind::Mouse, 1);
    Frame();
    EXPECT_EQ(input->keys[30], 1) << "read again after re-acquiring";
    EXPECT_EQ(input->mice[0].current.buttons[1], kInputDown);
    // Two failures use up the read and its retry within one poll. The third poll then finds the
    // key still held, with no new press.
    device.FailReads(InputDeviceKind::Keyboard, 2);
    device.FailReads(InputDeviceKind::Mouse, 2);
    Frame();
    EXPECT_EQ(input->keys[30], 0) << "two failures: released for the frame";
    EXPECT_EQ(input->mice[0].current.buttons[1], 0);
    Frame();
    EXPECT_EQ(input->keys[30], 1);
}

TEST_F(InputPollTest, WhileSuspendedEverythingReadsReleased) {
    const int32_t pad = device.AttachPad("Xbox Controller", "Xbox Controller");
    // The pad comes after the start, so the watch thread must have counted it before a poll can
    // open it. The poll made while suspended still opens it, but its held button reads 0.
    ASSERT_TRUE(WaitForPadCount(1));
    device.PadState(pad)->buttons[0] = kInputDown;
    device.SetKey(57, true);
    device.SetMouseButton(0, true);
    input->suspended = 1;
    // Motion made while suspended must not reach the cursor, unlike held keys and buttons, which
    // read as down again once the suspension ends.
    device.MoveMouse(50, 50);
    Frame();
    EXPECT_EQ(input->keys[57], 0);
    EXPECT_EQ(input->mice[0].current.buttons[0], 0);
    EXPECT_FLOAT_EQ(input->mice[0].cursorX, 0.0f);
    EXPECT_EQ(input->openPadCount, 1);
    EXPECT_EQ(input->GetPadControlValue(1), 0.0f);
    input->suspended = 0;
    Frame();
    EXPECT_EQ(input->keys[57], 1);
    EXPECT_EQ(input->GetPadControlValue(1), 1.0f);
}

// Every character typed between two polls is kept, in order, until the
// game takes them: a quick typist's roll-over puts two in one frame.
TEST_F(InputPollTest, EveryCharacterOfAFrameIsKeptInOrder) {
    // Built from the count, so the text needs no closing zero.
    auto typed = [&] { return std::string(reinterpret_cast<const char*>(input->typed), size_t(input->typedCount)); };
    device.TypeText("ab");
    Frame();
    EXPECT_EQ(typed(), "ab");
    input->ClearTypedCharacters();  // the game takes them each frame
    Frame();
    EXPECT_EQ(typed(), "");
    device.TypeText("Cave Path");
    Frame();
    EXPECT_EQ(typed(), "Cave Path");
    input->ClearTypedCharacters();
    // Two UTF-8 bytes go in and one byte, 0xE9, comes out; the control characters 8 and 127 are
    // kept like letters.
    device.TypeText("\xC3\xA9");  // e acute, Latin-1 233
    device.TypeCharacter(8);
    device.TypeCharacter(127);
    Frame();
    EXPECT_EQ(typed(), "\xE9\x08\x7F");
    // Emptied first, so the whole room is free for the overflow below.
    input->ClearTypedCharacters();
    // Far more than a frame's typing: the room's worth is kept, the rest dropped.
    device.TypeText(std::string(CInput::kTypedRoom + 10, 'x').c_str());
    Frame();
    EXPECT_EQ(input->typedCount, CInput::kTypedRoom);
}

TEST_F(InputPollTest, RecordedFocusFollowsTheWindowProceduresRule) {
    // In the window modes the focus decides the window-active flag; in full
    // screen the application-active flag, and the window-active flag stays 1.
    struct Case {
        uint32_t displayMode;
        uint32_t windowActiveWhenLost;
        uint8_t appActiveWhenLost;
    } cases[] = {{1, 0, 1}, {2, 0, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayMode);
        g_Settings.displayMode = c.displayMode;
        // Both flags start at 1, so each case shows which of them the lost focus clears.
        g_AppActive = 1;
        input->windowActive = 1;
        Frame();
        EXPECT_TRUE(device.IsCursorCaptured());
        device.SetFocus(false);
        input->Update(g_AppActive);
        EXPECT_EQ(input->windowActive, c.windowActiveWhenLost);
        EXPECT_EQ(g_AppActive, c.appActiveWhenLost);
        EXPECT_FALSE(device.IsCursorCaptured()) << "either flag lets the cursor go";
        device.SetFocus(true);
        input->Update(g_AppActive);
        EXPECT_EQ(input->windowActive, 1u);
        EXPECT_EQ(g_AppActive, 1);
        EXPECT_TRUE(device.IsCursorCaptured());
    }
    // The argument alone frees the cursor: the focus is there and both flags are still 1.
    input->Update(0);  // the application is not active
    EXPECT_FALSE(device.IsCursorCaptured());
    input.reset();
    EXPECT_FALSE(device.IsCursorCaptured()) << "the cursor is let go at the end";
    // A global that the fixture does not reset, so it is put back for the tests that follow.
    g_AppActive = 0;
}

TEST(InputStart, LogsItsStartAndAttachedPads) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir / "data");
    {
        // The inner scope destroys the input object, then the device, before the log is read.
        ScriptedInputDevice device;
        device.AttachPad("Pad One", "Pad Product");
        CInput input(device);
        EXPECT_EQ(input.errorCode, 0u);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(OsReadFile(dir / "log.txt", bytes));
    // The pad is listed by its product name, the second one given. The whole file is compared, so
    // an extra line fails too.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "Detecting DI devices...\n -> Pad Product\n...done\nDI initialized\nWatching DI...\n");
    SetEngineFolders("", "");
}
