/*
 * Exercises menu items one at a time: what pressing each kind does, text editing, capturing a key
 * for an action, laying text out in labels, and the highlight and fade. Tests press either with
 * Press, straight on the item, or with Frame(1), which goes through the cursor and the confirm. An
 * item in an edit or capture mode holds one level of menu->openDepth above its page, so the depth
 * and the popped event codes show whether a mode began and ended. The layout tests rely on the
 * fixture font's fixed widths to derive sizes and breaks by hand.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/input/key_names.h"
#include "tests/engine/gui/gui_fixture.h"
#include "tests/support/walk_keys.h"

namespace {

// Keeps the page, the panel and the edited buffer as members, so a test can reach or change them
// while the field is in its edit mode.
class MenuItemTest : public GuiTest {
protected:
    // Page 1 with one panel (one column, four rows of 400 x 50) holding a
    // text input over the buffer and a button; the page is open and the
    // cursor on the field.
    CMenuItem* Field(uint32_t inputClass, uint32_t size = 32, uint32_t hotKey = 0) {
        page = AddPage(1);
        panel = AddPanel(page, 0, 0, 400, 200, 1, 4);
        MenuItemDesc desc;
        std::snprintf(desc.text, sizeof desc.text, "%s", "Name");
        std::snprintf(desc.name, sizeof desc.name, "%s", "Field");
        desc.kind = kItemTextInput;
        desc.inputBuffer = buffer;
        // The size counts the terminating zero, so the default of 32 leaves room for 31
        // characters. It must not exceed the 1100 bytes of the buffer.
        desc.inputSize = size;
        desc.inputClass = inputClass;
        desc.hotKey = hotKey;
        // The field posts 40 and the button below it 41, so a popped code tells which of the two
        // acted.
        desc.event.actionCode = 40;
        CMenuItem* field = AddItem(panel, desc);
        AddItem(panel, "Button", kItemButton, 41);
        menu->UpdatePages();
        Show(1);
        return field;
    }
    // Gives each character a poll of its own. Tests about several characters in one poll use
    // device.TypeText instead.
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            device.TypeCharacter(uint8_t(*c));
            Frame();
        }
    }
    // Holds the key for frames frames and answers the caret after each.
    std::vector<int32_t> Hold(uint8_t key, int32_t frames, const CMenuItem& item) {
        std::vector<int32_t> carets;
        device.SetKey(key, true);
        for (int32_t i = 0; i < frames; ++i) {
            Frame();
            carets.push_back(item.caret);
        }
        // The frame after the release is not recorded, so the answer has exactly one caret for
        // each held frame, and the next key press starts fresh.
        device.SetKey(key, false);
        Frame();
        return carets;
    }

    CMenuPage* page = nullptr;
    CMenuPanel* panel = nullptr;
    // Larger than the sizes the tests give their fields, so a test can write a text longer than
    // the field allows and still stay inside the array.
    char buffer[1100] = {};
};

}  // namespace

// Walks one menu through a chain of presses in which each step starts from the pages the step
// before left open. The order of the steps therefore matters, as do the expected depths.
TEST_F(MenuItemTest, EachKindActsOnActivation) {
    CMenuPage* main = AddPage(1);
    CMenuPanel* mainPanel = AddPanel(main, 0, 0, 600, 400, 2, 4);
    CMenuItem* link = AddItem(mainPanel, "Link", kItemPageLink, 1, 3);
    CMenuItem* sub = AddItem(mainPanel, "Sub", kItemSubPage, 2, 2);
    CMenuItem* close = AddItem(mainPanel, "Close", kItemCloseButton, 3);
    CMenuItem* button = AddItem(mainPanel, "Button", kItemButton, 4);
    CMenuItem* choice = AddItem(mainPanel, "Size", kItemChoice, 5, 4);
    CMenuItem* line = AddItem(mainPanel, "Line", kItemTextLine, 6);
    CMenuItem* disabled = AddItem(mainPanel, "Off", kItemButton, 7);
    disabled->desc.disabled = 1;
    CMenuPage* subPage = AddPage(2);
    AddItem(AddPanel(subPage, 0, 300, 100, 50, 1, 1), "SubItem");
    CMenuPage* linked = AddPage(3);
    AddItem(AddPanel(linked, 0, 300, 100, 50, 1, 1), "Linked");
    CMenuPage* options = AddPage(4);
    CMenuPanel* optionPanel = AddPanel(options, 0, 300, 200, 50, 2, 1);
    AddItem(optionPanel, "Small", kItemOption, 8);
    CMenuItem* large = AddItem(optionPanel, "Large", kItemOption, 9);
    menu->UpdatePages();
    // The test never sets closesPage itself: UpdatePages has filled it in for the close button and
    // for the option.
    EXPECT_EQ(close->desc.closesPage, 1u);
    EXPECT_EQ(large->desc.closesPage, 1u);
    Show(1);

    struct Step {
        const char* name;
        CMenuItem* item;
        std::vector<int32_t> events;
        int32_t depthAfter;
    };
    // Events and depth are checked straight after the press, before the three frames that let the
    // pages finish opening or closing for the next step.
    auto run = [&](const Step& s) {
        s.item->Press();
        EXPECT_EQ(PopAll(), s.events) << s.name;
        EXPECT_EQ(menu->openDepth, s.depthAfter) << s.name;
        Frames(3);
    };
    run({"a button queues and stays", button, {4}, 1});
    run({"a text line does nothing", line, {}, 1});
    run({"a disabled item does nothing", disabled, {}, 1});
    run({"a sub-page opens on top", sub, {2}, 2});
    EXPECT_EQ(subPage->opener, sub);
    EXPECT_EQ(menu->GetTopPage(), subPage);
    PointAt(*button);
    // Press would bypass the cursor, so this goes the way of a player: cursor on the button, then
    // a confirm. The button's page is still open, but at depth 1 under the sub-page.
    Frame(1);
    EXPECT_TRUE(PopAll().empty()) << "a page below the top does not react";
    subPage->Close();
    Frames(3);
    run({"a choice opens its options", choice, {5}, 2});
    EXPECT_EQ(menu->GetTopPage(), options);
    run({"an option closes its page and becomes the choice", large, {9}, 1});
    EXPECT_EQ(choice->chosenOption, large);
    // The choice shows its own text, a colon and the text of the option taken.
    EXPECT_EQ(LabelOf(*choice).text, "Size: Large");
    run({"a closing button closes its page", close, {3}, 0});
    EXPECT_EQ(main->fade, 0.0f);
    menu->ShowPage(1);
    Frames(3);
    // The depth stays at 1 because the linked page takes the place of the main one instead of
    // opening above it, unlike the sub-page before.
    run({"a page link shows its page", link, {1}, 1});
    EXPECT_EQ(menu->GetTopPage(), linked);
    EXPECT_EQ(main->openDepth, 0);
    // The six are the button, the sub-page, the choice, the option, the closing button and the
    // link. The text line, the disabled item and the confirm on the covered page make no sound.
    EXPECT_EQ(sound.volumes.size(), 6u) << "every activation clicks";
}

// A quick typist's roll-over puts several characters, a correction among
// them, between two polls: the field takes every one, in order.
TEST_F(MenuItemTest, EveryCharacterTypedBetweenTwoPollsReachesTheField) {
    CMenuItem* field = Field(0);
    PointAt(*field);
    Frame(1);
    ASSERT_TRUE(field->Editing());
    for (const char* pair : {"Ca", "ve", " P", "at", "h"}) {
        device.TypeText(pair);
        Frame();
    }
    EXPECT_STREQ(buffer, "Cave Path");
    device.TypeText("xy");
    // The backspace, character 8, comes between the letters in the same poll and must remove the y
    // only: nine characters, then x and the exclamation mark, give a caret of 11.
    device.TypeCharacter(8);
    device.TypeCharacter('!');
    Frame();
    EXPECT_STREQ(buffer, "Cave Pathx!");
    EXPECT_EQ(field->caret, 11);
}

// Enter opens the field and the first letter follows at once, within the
// same poll (a quick typist, or a slow frame): the letter is the field's, and
// the Enter that opened it does not close it again.
TEST_F(MenuItemTest, ACharacterTypedInThePollThatOpensTheFieldReachesIt) {
    CMenuItem* field = Field(0);
    PointAt(*field);
    device.SetKey(kKeyEnter, true);
    device.TypeText("Ca");
    // ENTER and both letters are already waiting when this one frame polls, and the confirm opens
    // the field in the same frame.
    Frame(1);
    device.SetKey(kKeyEnter, false);
    ASSERT_TRUE(field->Editing());
    EXPECT_STREQ(buffer, "Ca");
    EXPECT_EQ(field->caret, 2);
    Type("ve");
    EXPECT_STREQ(buffer, "Cave");
    EXPECT_TRUE(field->Editing());
}

TEST_F(MenuItemTest, TypingIntoAFieldAndLeavingIt) {
    CMenuItem* field = Field(0);
    EXPECT_EQ(LabelOf(*field).text, "Name ") << "the label while empty and not editing";
    PointAt(*field);
    Frame(1);
    EXPECT_TRUE(field->Editing());
    // One level for the page and one for the field.
    EXPECT_EQ(menu->openDepth, 2);
    EXPECT_EQ(menu->GetTopPage(), nullptr) << "the field holds a depth above every page";
    Type("Hi there");
    EXPECT_STREQ(buffer, "Hi there");
    EXPECT_EQ(LabelOf(*field).text, "Hi there ");
    EXPECT_EQ(LabelOf(*field).caret, 8) << "the caret under the appended blank";

    // The word before the caret goes but the blank in front of it stays, which leaves the three
    // characters checked below.
    device.TypeCharacter(127);  // CTRL+BACKSPACE
    Frame();
    EXPECT_STREQ(buffer, "Hi ");
    device.TypeCharacter(8);
    Frame();
    EXPECT_STREQ(buffer, "Hi");
    Tap(kHome);
    EXPECT_EQ(field->caret, 0);
    Type("O");
    EXPECT_STREQ(buffer, "OHi");
    Tap(kEnd);
    EXPECT_EQ(field->caret, 3);
    // From 3 the caret steps to 2, in front of the i, and DELETE then removes the character after
    // it.
    Tap(kLeft);
    Tap(kDelete);
    EXPECT_STREQ(buffer, "OH");

    // Pressing the neighbour does nothing while the field holds the depth.
    PointAt(*panel->items->Get<CMenuItem>(1));
    Frame(1);
    EXPECT_TRUE(PopAll().empty());
    Tap(kEnter);
    EXPECT_FALSE(field->Editing());
    EXPECT_EQ(menu->openDepth, 1);
    // A further ENTER comes without a confirm and with the cursor on the button, so the field
    // stays closed: its label has no caret.
    device.SetKey(kEnter, true);
    Frame();
    device.SetKey(kEnter, false);
    EXPECT_EQ(LabelOf(*field).text, "OH ");
    EXPECT_EQ(LabelOf(*field).caret, -1);
}

TEST_F(MenuItemTest, TheEventOfLeavingAFieldComesInItsFrame) {
    CMenuItem* field = Field(0);
    field->Press();
    Type("a");
    device.SetKey(kEnter, true);
    // A single Frame and not a Tap: the second frame of a Tap would hide an event that came one
    // frame late.
    Frame();
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{40}));
    device.SetKey(kEnter, false);
}

TEST_F(MenuItemTest, AMaximumLengthOf16AllowsFifteenCharacters) {
    CMenuItem* field = Field(0, 16);
    field->Press();
    // Twenty letters are typed; a to o fill the fifteen places and the last five are dropped.
    Type("abcdefghijklmnopqrst");
    EXPECT_STREQ(buffer, "abcdefghijklmno");
    // A text longer than the field (set by the screen) is cut.
    std::snprintf(buffer, sizeof buffer, "%s", "0123456789abcdefghij");
    Frame();
    EXPECT_STREQ(buffer, "0123456789abcde");
}

TEST_F(MenuItemTest, FieldsOfClassesTwoAndFour) {
    CMenuItem* field = Field(2);
    field->Press();
    Type("-1-2");
    EXPECT_STREQ(buffer, "-12") << "a minus only as the first character";

    // The new menu is built from the old one's description before the old one is freed. The former
    // page, panel and field die with it, and Field sets all three pointers anew.
    menu = std::make_unique<CMenu>(menu->desc);
    buffer[0] = 0;
    field = Field(4);
    field->Press();
    Type(" a b ");
    EXPECT_STREQ(buffer, "a b ") << "no blank into an empty text";
    // With the caret moved to the front, blanks are accepted because the text is no longer empty.
    // They are only removed when ENTER ends the editing; the blank at the end stays.
    field->caret = 0;
    Type("  ");
    EXPECT_STREQ(buffer, "  a b ");
    Tap(kEnter);
    EXPECT_STREQ(buffer, "a b ") << "leading blanks go when editing ends";
}

TEST_F(MenuItemTest, HeldEditingKeysRepeatAfter36FramesThenEveryThird) {
    std::snprintf(buffer, sizeof buffer, "%s", "0123456789012345678901234567890123456789012345678901234567890");
    CMenuItem* field = Field(0, 100);
    field->Press();
    // 43 frames are the fewest that include the third repeat, in frame 42.
    const std::vector<int32_t> carets = Hold(kLeft, 43, *field);
    // The text has 61 characters, and Press puts the caret behind the last one.
    const int32_t end = 61;
    std::vector<int32_t> want;
    int32_t caret = end;
    for (int32_t frame = 0; frame < 43; ++frame) {
        // The first frame moves the caret to 60, where it waits through frame 35; frames 36, 39
        // and 42 take it to 59, 58 and 57.
        if (frame == 0 || frame == 36 || frame == 39 || frame == 42)
            --caret;
        want.push_back(caret);
    }
    EXPECT_EQ(carets, want);
}

TEST_F(MenuItemTest, ControlWordMovesAndShiftEnter) {
    // The two blanks between the last words matter: the words start at 0, 4 and 9, and the caret
    // begins at 14.
    std::snprintf(buffer, sizeof buffer, "%s", "one two  three");
    CMenuItem* field = Field(0);
    field->desc.multiLine = 1;
    field->Press();
    // CTRL stays down through the taps that follow, up to its release below.
    device.SetKey(kLeftCtrl, true);
    Tap(kLeft);
    EXPECT_EQ(field->caret, 9);
    Tap(kLeft);
    EXPECT_EQ(field->caret, 4);
    Tap(kRight);
    EXPECT_EQ(field->caret, 8) << "past the word's end and one blank";
    Tap(kRight);
    EXPECT_EQ(field->caret, 9) << "over the blanks to the next word";
    field->caret = 4;
    // Deletes from 4 up to the start of the next word at 9, so the word and both blanks behind it
    // go.
    Tap(kDelete);
    EXPECT_STREQ(buffer, "one three");
    device.SetKey(kLeftCtrl, false);
    Frame();

    device.SetKey(kLeftShift, true);
    // With SHIFT held in a multi-line field, ENTER puts a line break at the caret, 4, instead of
    // ending the edit mode.
    Tap(kEnter);
    device.SetKey(kLeftShift, false);
    EXPECT_STREQ(buffer, "one \nthree");
    EXPECT_TRUE(field->Editing());
}

TEST_F(MenuItemTest, TheHotKeyThatOpenedAFieldIsNotTypedIntoIt) {
    CMenuItem* field = Field(0, 32, kKeyN);
    // Far from every item, so that only the hot key can open the field.
    cursor = {1000.0f, 1000.0f};
    device.SetKey(kKeyN, true);
    device.TypeCharacter('n');
    Frame();
    EXPECT_TRUE(field->Editing());
    EXPECT_EQ(menu->keyTaken, 1u);
    // Runs past the 36 frames after which held editing keys begin to repeat; none of the repeated
    // letters may get in before the key is released.
    for (int i = 0; i < 40; ++i) {
        device.TypeCharacter('n');  // the key repeats while held
        Frame();
    }
    EXPECT_STREQ(buffer, "");
    device.SetKey(kKeyN, false);
    Frame();
    Type("n");
    EXPECT_STREQ(buffer, "n");
    EXPECT_EQ(field->heldHotKey, 0u);
    // No character comes with this press, so the check is about the key alone.
    device.SetKey(kKeyN, true);
    Frame();
    EXPECT_TRUE(field->Editing()) << "the hot key does not end its own edit mode";
    device.SetKey(kKeyN, false);
}

TEST_F(MenuItemTest, AFieldWithoutABufferSaysSo) {
    page = AddPage(1);
    panel = AddPanel(page, 0, 0, 400, 100, 1, 1);
    MenuItemDesc desc;
    desc.kind = kItemTextInput;
    CMenuItem* field = AddItem(panel, desc);
    menu->UpdatePages();
    Show(1);
    EXPECT_EQ(LabelOf(*field).text, "Fix Input Buffer!");
    field->Press();
    Type("abc");
    field->Press();
    // Only the page's own level is left, so pressing and typing without a buffer has not kept the
    // menu's depth raised.
    EXPECT_EQ(menu->openDepth, 1);
}

// Sets up two keyboard actions and one capture item for the second of them. GetAction takes the
// place in the list, so 1 is the action added with the id 8, while GetActionValue takes the id.
class KeyCaptureTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        input->AddAction(7, "Jump", kInputKindKeyboard, 57, 0, 80);
        input->AddAction(8, "Shoot", kInputKindKeyboard, 29, 0, 80);
        input->LoadControls();
        CMenuPage* page = AddPage(1);
        CMenuPanel* panel = AddPanel(page, 0, 0, 400, 100, 1, 2);
        MenuItemDesc desc;
        desc.kind = kItemKeyCapture;
        desc.event.actionCode = -92;
        // Picks the action by its place in the list: 1 is Shoot, bound to code 29, which the label
        // shows as L CTRL.
        desc.event.parameter = 1;
        capture = AddItem(panel, desc);
        AddItem(panel, "Other");
        menu->UpdatePages();
        Show(1);
        capture->ShowBinding();
    }
    CMenuItem* capture = nullptr;
};

TEST_F(KeyCaptureTest, CaptureWaitsForAReleaseAndNeverTakesEsc) {
    EXPECT_EQ(LabelOf(*capture).text, "L CTRL");
    PointAt(*capture);
    device.SetKey(kEnter, true);  // the confirm that starts it is still held
    Frame(1);
    // State 1 is waiting for a key and state 2, further down, has one but waits for its release;
    // the event is posted only after that.
    EXPECT_EQ(capture->captureState, 1);
    EXPECT_EQ(input->captureCounter, 1);
    EXPECT_EQ(LabelOf(*capture).text, "Detecting...");
    Frames(5);
    EXPECT_EQ(capture->captureState, 1) << "ENTER, held since the start, is not taken";
    device.SetKey(kEnter, false);
    device.SetKey(kEsc, true);
    Frames(3);
    EXPECT_EQ(capture->captureState, 1) << "ESC is never a binding";
    device.SetKey(kEsc, false);
    device.SetKey(30, true);  // A
    Frame();
    EXPECT_EQ(capture->captureState, 2);
    EXPECT_EQ(input->GetAction(1)->editedCode, 30u);
    EXPECT_EQ(LabelOf(*capture).text, "A");
    Frames(2);
    EXPECT_TRUE(capture->Editing()) << "until the key is released";
    EXPECT_TRUE(PopAll().empty());
    device.SetKey(30, false);
    // Releasing the key is what ends the capture: the event comes, the input's counter drops back
    // to 0 and the item gives up its level of depth.
    Frame();
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{-92}));
    EXPECT_FALSE(capture->Editing());
    EXPECT_EQ(input->captureCounter, 0);
    EXPECT_EQ(menu->openDepth, 1);
    EXPECT_EQ(input->GetAction(1)->boundCode, 29u) << "the edited code waits for Apply";
}

TEST_F(KeyCaptureTest, ACaptureGivenUpLeavesTheActionWorking) {
    capture->Press();
    // The action is only armed once a frame has run after the press.
    Frame();
    EXPECT_EQ(input->GetAction(1)->captureArmed, 1u);
    menu->CloseAll(false);
    EXPECT_FALSE(capture->Editing());
    EXPECT_EQ(input->captureCounter, 0);
    EXPECT_EQ(input->GetAction(1)->captureArmed, 0u) << "an armed action would read 0 for good";
    // A text field whose page closes under it does post its event; a capture must not, since no
    // key was chosen.
    EXPECT_TRUE(PopAll().empty()) << "giving up posts nothing";
    device.SetKey(29, true);
    Frame();
    // Code 29 is still the binding of the action with the id 8, so holding it has to read as fully
    // pressed again.
    EXPECT_EQ(input->GetActionValue(8, false), 1.0f);
}

class ItemTextTest : public GuiTest {
protected:
    // One item of w x h on an open page, built with the style's mode.
    CMenuItem* Item(const char* text, float w, float h, uint32_t mode, float textSize = 20.0f,
                    uint32_t lineCount = 0, uint32_t hotKey = 0) {
        // Each call replaces the menu, so an item from an earlier call must not be used
        // afterwards. Changes a test made to menu->desc carry over into the new menu.
        menu = std::make_unique<CMenu>(menu->desc);
        CMenuPage* page = AddPage(1);
        CMenuPanel* panel = AddPanel(page, 0, 0, w, h, 1, 1);
        MenuItemDesc desc;
        std::snprintf(desc.text, sizeof desc.text, "%s", text);
        // The item gets a fresh Style(), so a style set on the menu beforehand does not decide how
        // this item is laid out.
        desc.style = Style();
        desc.style.textMode = mode;
        desc.style.textSize = textSize;
        desc.lineCount = lineCount;
        desc.hotKey = hotKey;
        CMenuItem* item = AddItem(panel, desc);
        menu->UpdatePages();
        Show(1);
        return item;
    }
};

TEST_F(ItemTextTest, OneLineModesShrinkToFitInsteadOfCutting) {
    struct Case {
        const char* name;
        const char* text;
        uint32_t mode;
        float textSize;
        float wantSize;
    } cases[] = {
        {"fits", "abcd", 0, 20.0f, 20.0f},
        // 30 characters at 20: 300 wide in 195 (200 less the margin 5).
        {"too wide: scaled", "abcdefghijklmnopqrstuvwxyzabcd", 0, 20.0f, 20.0f * 195.0f / 300.0f},
        {"mode 1 snaps to halvings of the style size", "abcdefghijklmnopqrstuvwxyzabcd", 1, 20.0f, 10.0f},
        {"size 0 fits the height less the margin", "ab", 0, 0.0f, 45.0f},
        {"larger than the height: the height", "ab", 0, 80.0f, 45.0f},
    };
    // A character is half the size wide, so 30 at size 20 take 300 and must shrink to 13 to fit
    // 195. Mode 1 goes from 20 to 10 instead, where they take 150. The two height cases end at 50
    // less 5.
    for (const Case& c : cases) {
        CMenuItem* item = Item(c.text, 200.0f, 50.0f, c.mode, c.textSize);
        ASSERT_EQ(item->LabelCount(), 1) << c.name;
        EXPECT_NEAR(LabelOf(*item).size, c.wantSize, 1e-3) << c.name;
        // The whole text must still be there: only the size may give way.
        EXPECT_EQ(LabelOf(*item).text, c.text) << c.name;
    }
}

TEST_F(ItemTextTest, AlignmentsPlaceTheLabel) {
    struct Case {
        uint32_t alignment;
        uint32_t fontAlignment;
        // The left and right places are half of the width less the margin: (200 - 5) / 2 = 97.5.
        float x;
    } cases[] = {{kItemAlignCentre, 1, 0.0f}, {kItemAlignLeft, 0, -97.5f}, {kItemAlignRight, 2, 97.5f}};
    for (const Case& c : cases) {
        MenuStyleBlock style = Style();
        style.alignment = c.alignment;
        menu->desc.style = style;
        CMenuItem* item = Item("x", 200.0f, 50.0f, 0);
        // Item has built the label with the alignment of Style(), so the case's value is set on
        // the item itself and takes effect with the rebuild.
        item->desc.style.alignment = c.alignment;
        item->Rebuild();
        EXPECT_EQ(LabelOf(*item).alignment, c.fontAlignment) << c.alignment;
        EXPECT_FLOAT_EQ(LabelOf(*item).object.position.x, c.x) << c.alignment;
    }
}

TEST_F(ItemTextTest, WrappedModesBreakAtBlanksAndShrinkToTheHeight) {
    // 200 wide less 5: 19 characters at size 20 (10 each).
    CMenuItem* item = Item("the quick brown fox jumps over", 200.0f, 200.0f, 2);
    ASSERT_EQ(item->LabelCount(), 2);
    // A word needs room for its following blank too: up to and including fox the line has 19
    // characters, 190 wide, but the next blank makes it 200, over 195. So fox moves down.
    EXPECT_EQ(LabelOf(*item, 0).text, "the quick brown ");
    EXPECT_EQ(LabelOf(*item, 1).text, "fox jumps over");
    // A line is 1.3 times the size high, here 26. Two lines make a block of 52 with their centres
    // 13 above and 13 below the middle.
    EXPECT_FLOAT_EQ(LabelOf(*item, 0).object.position.y, 26.0f / 2.0f) << "the block centred on the item";
    EXPECT_FLOAT_EQ(LabelOf(*item, 1).object.position.y, -13.0f);

    // Too many lines for 45 units: the size shrinks until they fit.
    item = Item("aaaa bbbb cccc dddd eeee ffff", 100.0f, 50.0f, 2);
    const float size = LabelOf(*item).size;
    EXPECT_LT(size, 20.0f);
    EXPECT_LE(float(item->LabelCount()) * size * 1.3f, 45.0f);
    // Counting the lines at the final size must agree with the labels actually made.
    EXPECT_EQ(item->MeasureTextLines("aaaa bbbb cccc dddd eeee ffff", size), item->LabelCount());
    // What a screen sizes the row by: the lines at the style's size, before the shrinking.
    EXPECT_EQ(item->LinesAtTextSize(), item->MeasureTextLines("aaaa bbbb cccc dddd eeee ffff", 20.0f));
    EXPECT_GT(item->LinesAtTextSize(), item->LabelCount());
    item->desc.style.textMode = 0;
    item->Rebuild();
    EXPECT_EQ(item->LinesAtTextSize(), 1) << "a one-line mode";

    // A new line breaks; a word wider than the item breaks inside it.
    std::vector<std::string> lines;
    item = Item("", 100.0f, 50.0f, 2);
    item->WrapLines(lines, "ab\ncd abcdefghijklmnop", 20.0f);
    // The line break turns into a blank at the end of its line. At nine characters a line, the 16
    // letters of the last word do not fit beside cd and split into nine and seven.
    EXPECT_EQ(lines, (std::vector<std::string>{"ab ", "cd ", "abcdefghi", "jklmnop"}));
    // The vector still holds the four lines of the call before, so WrapLines has to drop them. The
    // x is 500 wide here, far more than the item.
    item->WrapLines(lines, "x", 1000.0f);  // fewer lines than before: only the one
    EXPECT_EQ(lines, (std::vector<std::string>{"x"})) << "a character wider than the item still takes its line";

    // Mode 3 lays the lines out as a block of N without shrinking.
    item = Item("aaaa bbbb cccc", 100.0f, 50.0f, 3, 20.0f, 4);
    ASSERT_EQ(item->LabelCount(), 2);
    EXPECT_EQ(LabelOf(*item, 0).text, "aaaa ") << "the blank that overflows ends the line before it";
    EXPECT_FLOAT_EQ(LabelOf(*item).size, 20.0f);
    // Four lines of 26 make a block of 104, taller than the item. Its top lies at 52 and the first
    // line's centre 13 below that, at 39, although only two lines are used.
    EXPECT_FLOAT_EQ(LabelOf(*item, 0).object.position.y, 2.0f * 26.0f - 13.0f);
}

namespace menu_item_test {

// Labels of a font that cannot make its second one, counting those alive.
class FontWithAGap final : public IMenuFont {
public:
    class Label final : public IMenuLabel {
    public:
        explicit Label(int32_t& alive) : alive(alive) { ++alive; }
        ~Label() override { --alive; }
        void SetText(const char*, float, const float*, uint32_t, int32_t) override {}
        CGraphicObject* GetObject() override { return &object; }
        int32_t& alive;
        CGraphicObject object;
    };
    float MeasureText(const char* text, float size) override { return float(std::strlen(text)) * size * 0.5f; }
    // Counts each request, including the one it refuses, so only the second call ever answers null
    // and the third makes a label again.
    IMenuLabel* CreateLabel() override { return ++made == 2 ? nullptr : new Label(alive); }
    int32_t made = 0;
    int32_t alive = 0;
};

}  // namespace menu_item_test

// LabelCount tells how many lines the text has now, while Label still reaches the labels kept from
// a longer text. The test remembers the pointers to prove that they are used again and not made
// anew.
TEST_F(ItemTextTest, LabelsPastAShorterTextAreHiddenKeptAndFreedWithTheItem) {
    const char* const longer = "aaaa bbbb cccc dddd eeee";
    CMenuItem* item = Item(longer, 100.0f, 200.0f, 2);
    const int32_t lines = item->LabelCount();
    ASSERT_GE(lines, 3);
    std::vector<const IMenuLabel*> made;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < lines; ++i) {
        made.push_back(item->Label(i));
        texts.push_back(LabelOf(*item, i).text);
    }
    item->SetText("a");
    ASSERT_EQ(item->LabelCount(), 1);
    for (int32_t i = 1; i < lines; ++i) {
        ASSERT_EQ(item->Label(i), made[size_t(i)]) << i;
        EXPECT_EQ(LabelOf(*item, i).object.visible, 0u) << "a line the text no longer has is hidden: " << i;
    }
    item->SetText(longer);
    ASSERT_EQ(item->LabelCount(), lines);
    for (int32_t i = 0; i < lines; ++i) {
        EXPECT_EQ(item->Label(i), made[size_t(i)]) << "the longer text takes the kept labels again: " << i;
        EXPECT_EQ(LabelOf(*item, i).object.visible, 1u) << i;
        EXPECT_EQ(LabelOf(*item, i).text, texts[size_t(i)]) << i;
    }

    // A label the font could not make leaves a gap: the lines after it are
    // hidden and freed all the same.
    menu_item_test::FontWithAGap gappy;
    item->desc.style.font = &gappy;
    item->Rebuild();
    ASSERT_EQ(item->Label(1), nullptr);
    ASSERT_NE(item->Label(2), nullptr);
    // One label fewer than there are lines, as the second request was refused.
    EXPECT_EQ(gappy.alive, lines - 1);
    item->SetText("a");
    // Starts behind the gap at 1. The cast names this font's own label type because LabelOf would
    // treat it as a FakeLabel.
    for (int32_t i = 2; i < lines; ++i)
        EXPECT_EQ(static_cast<menu_item_test::FontWithAGap::Label*>(item->Label(i))->object.visible, 0u) << i;
    // The other font lives only inside this test, so the item must let go of it and of its labels
    // before the test ends.
    item->desc.style.font = &font;
    item->Rebuild();
    EXPECT_EQ(gappy.alive, 0) << "a rebuild frees every label of the last one";
}

TEST_F(ItemTextTest, HotKeyLabelHighlightAlphaAndFold) {
    CMenuItem* item = Item("Play", 200.0f, 50.0f, 0, 20.0f, 0, 25);
    // The first label is the text and the second the name of the hot key.
    ASSERT_EQ(item->LabelCount(), 2);
    const FakeLabel& key = LabelOf(*item, 1);
    EXPECT_EQ(key.text, "P");
    EXPECT_FLOAT_EQ(key.size, 10.0f);
    EXPECT_EQ(key.alignment, 0u);
    EXPECT_FLOAT_EQ(key.object.position.x, -95.0f);
    // From the top edge at 25, less the margin of 5 and half of the label's size of 10.
    EXPECT_FLOAT_EQ(key.object.position.y, 25.0f - 5.0f - 5.0f);
    EXPECT_EQ(key.object.layer, LabelOf(*item, 0).object.layer + 1.0f);

    // Under the cursor the highlight falls by 0.03 and rises by 0.1 each
    // frame, up to 0; away from it, it falls by 0.03 a frame to rest.
    cursor = {1000.0f, 0.0f};
    Frames(20);
    EXPECT_FLOAT_EQ(item->Highlight(), kHighlightBase);
    PointAt(*item);
    Frames(2);
    // At rest the fall has no effect, so the first frame gains the full 0.1 and the second 0.07:
    // from -0.4 to -0.23.
    EXPECT_NEAR(item->Highlight(), -0.4f + 0.1f + 0.07f, 1e-5);
    Frames(5);
    EXPECT_FLOAT_EQ(item->Highlight(), 0.0f);
    cursor = {1000.0f, 0.0f};
    Frame();
    EXPECT_NEAR(item->Highlight(), -0.03f, 1e-5);
    // From -0.03 to -0.4 takes 13 falls of 0.03, so twenty frames are ample and also show that it
    // stops at rest.
    Frames(20);
    EXPECT_FLOAT_EQ(item->Highlight(), kHighlightBase);

    item->desc.disabled = 1;
    item->SetAlpha(0.5f);
    // Disabled text gets three tenths of the item's alpha.
    EXPECT_FLOAT_EQ(LabelOf(*item).object.alpha, 0.15f);
    PointAt(*item);
    Frame();
    EXPECT_FLOAT_EQ(item->Highlight(), kHighlightBase) << "a disabled item is held at rest";

    item->desc.style.fold = 1;
    item->SetAlpha(0.8f);
    // With a height of 50 this is 1 - 0.2 x 2. At alpha 0.4 the same sum gives -0.2, which is held
    // at 0.
    EXPECT_NEAR(item->background->scale.x, 0.6f, 1e-5) << "1 - (1 - alpha) x 100 / height";
    item->SetAlpha(0.4f);
    EXPECT_FLOAT_EQ(item->background->scale.x, 0.0f);
    item->SetAlpha(0.0f);
    EXPECT_EQ(item->background->visible, 0u);
    EXPECT_EQ(LabelOf(*item).object.visible, 0u);
}

TEST_F(MenuItemTest, AModeEndsEvenWhenItsItemWasDisabledMeanwhile) {
    CMenuItem* field = Field(0);
    field->Press();
    ASSERT_TRUE(field->Editing());
    // Disabled while the edit mode is still on; closing the page must end the mode, free its depth
    // and post the field's event regardless.
    field->desc.disabled = 1;
    page->Close();
    EXPECT_FALSE(field->Editing()) << "a disabled item would otherwise hold the menu's depth for good";
    EXPECT_EQ(menu->openDepth, 0);
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{40}));
}

TEST_F(GuiTest, ItemsOfAClosedPageKeepFallingToRestWhateverChangesWhileItIsClosed) {
    CMenuPage* first = AddPage(1);
    AddItem(AddPanel(first, 0, 0, 400, 50, 1, 1), "Stay");
    CMenuPage* second = AddPage(2);
    CMenuItem* item = AddItem(AddPanel(second, 0, 200, 400, 50, 1, 1), "Away");
    menu->UpdatePages();
    Show(2);
    PointAt(*item);
    Frames(5);
    ASSERT_FLOAT_EQ(item->Highlight(), kHighlightFocused);
    cursor = {1000.0f, 1000.0f};
    Show(1);  // the second page closes with the highlight still raised
    ASSERT_EQ(second->openDepth, 0);
    ASSERT_EQ(item->alpha, 0.0f);

    // What every frame of a page's tick gives a hidden item: a fall of 0.03
    // towards the rest of the moment, changed or not while the page is closed.
    float want = item->Highlight();
    auto expectFrames = [&](int32_t frames, float rest, const char* what) {
        for (int32_t i = 0; i < frames; ++i) {
            Frame();
            // A disabled item goes straight to its rest. Otherwise a higher rest is taken at once,
            // as fmax picks it, and a lower one is approached by 0.03 a frame.
            want = item->desc.disabled ? rest : std::fmax(rest, want - 0.03f);
            // Compared exactly, so the item has to take the same single steps: one larger
            // subtraction for several frames could round differently.
            ASSERT_EQ(item->Highlight(), want) << what << ", frame " << i;
            // The rest test reads the item's own record of its background.
            ASSERT_TRUE(item->BackgroundAsSet()) << what << ", frame " << i;
        }
    };
    expectFrames(5, kHighlightBase, "closed");
    item->Rebuild();  // a new background, the highlight kept
    ASSERT_EQ(item->Highlight(), want);
    expectFrames(15, kHighlightBase, "rebuilt while closed");
    // Changes the rest without a rebuild or any other call, so the item has to notice it by itself
    // in the next frame.
    item->desc.selected = 1;
    expectFrames(3, kHighlightSelected, "marked as the current row while closed");
    item->desc.selected = 0;
    expectFrames(10, kHighlightBase, "unmarked while closed");
    item->desc.plain = 1;
    expectFrames(10, kHighlightBasePlain, "made plain while closed");
    item->desc.plain = 0;
    item->desc.disabled = 1;
    expectFrames(2, kHighlightBase, "disabled while closed");
    EXPECT_EQ(LabelOf(*item).object.alpha, 0.0f);

    // Shown again, it takes the cursor as if it had been ticked throughout.
    item->desc.disabled = 0;
    // ShowPage and not Show, whose three frames would run before the cursor is on the item and
    // spoil the count of rises below.
    menu->ShowPage(2);
    PointAt(*item);
    Frames(3);
    EXPECT_NEAR(item->Highlight(), kHighlightBase + 0.1f + 0.07f + 0.07f, 1e-5) << "from rest, as a ticked page";
    EXPECT_EQ(LabelOf(*item).object.alpha, 1.0f);
}
