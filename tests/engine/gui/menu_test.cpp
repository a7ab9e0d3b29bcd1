/*
 * Drives a menu of pages, panels and items through the GUI fixture and checks the state it leaves:
 * queued events, open depth, fades, the focused item and the edited item. Tests add pages and
 * items, call UpdatePages, and then open a page. Input arrives as a cursor position with a click,
 * a key on the fixture's device, or a direct call such as Press or HandleButton. Much of it turns
 * on openDepth: an open page takes one layer and an item in its editing mode takes another.
 */
#include "tests/engine/gui/gui_fixture.h"

namespace {

// Adds to the shared fixture a click that reports its effect on the editing mode. A null answer
// means that no item is being edited after the click.
class MenuTest : public GuiTest {
protected:
    // A click on the item; answers the item the menu then knows as edited.
    const CMenuItem* ClickOn(const CMenuItem& item) {
        PointAt(item);
        Frame(1);
        return menu->FindEditingItem();
    }
};

}  // namespace

TEST_F(MenuTest, EventsComeOutNewestFirstAndLiveForOneUpdate) {
    CMenuPage* page = AddPage(1);
    // The numbers are position, size, columns and rows: the final 1 and 2 give one column of two
    // items.
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 200, 1, 2);
    CMenuItem* first = AddItem(panel, "First", kItemButton, 11);
    CMenuItem* second = AddItem(panel, "Second", kItemButton, 12);
    menu->UpdatePages();
    Show(1);
    first->Press();
    second->Press();
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{12, 11}));

    // Nobody pops between this press and the frame, so event 11 must be gone when PopAll looks for
    // it.
    first->Press();
    Frame();
    EXPECT_TRUE(PopAll().empty()) << "an event not taken in its frame is gone in the next";

    // Presses during the update stay for the screen.
    PointAt(*second);
    Frame(1);
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{12}));
    // The expected list takes its length from the actual one, so this checks the values whatever
    // their number. The next check fixes the number: three direct presses and one click make 4
    // sounds.
    EXPECT_EQ(sound.volumes, (std::vector<float>(sound.volumes.size(), 0.5f))) << "clicks at the menu's volume";
    EXPECT_EQ(sound.volumes.size(), 4u);
}

TEST_F(MenuTest, LookupsThatFindNothingAnswerNull) {
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 200, 1, 2);
    AddItem(panel, "");
    CMenuItem* named = AddItem(panel, "MM Options");
    menu->UpdatePages();
    EXPECT_EQ(menu->FindItemByName(""), nullptr) << "even though an item has an empty name";
    EXPECT_EQ(menu->FindItemByName(nullptr), nullptr);
    EXPECT_EQ(menu->FindItemByName("MM Options"), named);
    EXPECT_EQ(menu->FindPage(7), nullptr);
    EXPECT_EQ(menu->GetTopPage(), nullptr);
    menu->ShowPage(7);
    EXPECT_EQ(menu->shown, 0u);
    EXPECT_EQ(page->Layer(), 0);
    menu->ShowPage(1);
    EXPECT_EQ(menu->shown, 1u);
}

TEST_F(MenuTest, PagesOpenFadeAndFocusTheirFirstSelectableItem) {
    MenuStyleBlock style = Style();
    style.fadeFrames = 4;
    menu->desc.style = style;
    CMenuPage* page = AddPage(1);
    // Without a style of its own the page receives the menu's style in UpdatePages, so
    // menu->desc.style must be set before that call. With 4 fade frames one step is 1/4.
    page->desc.style.ownStyle = 0;
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 300, 1, 3);
    CMenuItem* line = AddItem(panel, "Title", kItemTextLine);
    AddItem(panel, "Off", kItemButton)->desc.disabled = 1;
    CMenuItem* on = AddItem(panel, "On", kItemButton);
    menu->UpdatePages();
    EXPECT_EQ(page->desc.style.fadeFrames, 4) << "the page follows the menu's style";

    menu->ShowPage(1);
    EXPECT_EQ(menu->openDepth, 1);
    EXPECT_EQ(page->targetDepth, 1);
    // For depth 1 this is 100 + (5 + 50) * 2 = 210.
    EXPECT_EQ(panel->drawOrder, 100.0f + (1 * 5 + 50) * 2);
    std::vector<float> fades;
    for (int i = 0; i < 6; ++i) {
        Frame();
        fades.push_back(page->fade);
    }
    EXPECT_EQ(fades, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(page->openDepth, 1);
    EXPECT_EQ(page->transition, 0u);
    EXPECT_EQ(menu->GetTopPage(), page);
    // Focus moves the cursor itself, so its position must equal that of the third item; Title and
    // Off come earlier in the panel and are passed over.
    EXPECT_EQ(cursor.x, on->position.x);
    EXPECT_EQ(cursor.y, on->position.y) << "text lines and disabled items are not focused";
    EXPECT_FLOAT_EQ(line->alpha, 1.0f);
}

TEST_F(MenuTest, AZeroFadeReachesFullFadeInOneStep) {
    CMenuPage* page = AddPage(1);
    page->desc.style.fadeFrames = 0;
    AddItem(AddPanel(page, 0, 0, 100, 100, 1, 1), "A");
    menu->UpdatePages();
    menu->ShowPage(1);
    // StepFade is called directly, without a frame, and answers true once the fade has reached its
    // end. A step of 1 / 0 has no usable value, so zero frames must land on 1 or 0 straight away.
    EXPECT_TRUE(page->StepFade(true));
    EXPECT_EQ(page->fade, 1.0f);
    EXPECT_TRUE(page->StepFade(false));
    EXPECT_EQ(page->fade, 0.0f);
}

TEST_F(MenuTest, ASubPageTakesInputAndGivesItBackToThePageBelow) {
    CMenuPage* main = AddPage(1);
    CMenuPanel* mainPanel = AddPanel(main, 0, 0, 400, 200, 1, 2);
    // The last argument is the id of the page to open; UpdatePages uses it to set the opener of
    // page 2.
    CMenuItem* opener = AddItem(mainPanel, "Open", kItemSubPage, 0, 2);
    // The third argument names the item that the back input presses while this page is on top.
    CMenuPage* sub = AddPage(2, "", "Sub Back");
    CMenuPanel* subPanel = AddPanel(sub, 0, 300, 400, 100, 2, 1);
    AddItem(subPanel, "Sub Other");
    AddItem(subPanel, "Sub Back", kItemCloseButton, 5);
    menu->UpdatePages();
    EXPECT_EQ(sub->opener, opener) << "linked when the panels were updated";
    Show(1);

    PointAt(*opener);
    Frame(1);
    EXPECT_EQ(menu->openDepth, 2);
    std::vector<float> mainFades;
    for (int i = 0; i < 3; ++i) {
        Frame();
        mainFades.push_back(main->fade);
    }
    EXPECT_EQ(menu->GetTopPage(), sub);
    EXPECT_EQ(menu->ItemUnderCursor(), menu->FindItemByName("Sub Other")) << "the sub-page focused its first item";

    menu->SetPendingAction();  // the back input
    // The pending back action presses "Sub Back" during the update: event 5 is queued and the
    // depth falls from 2 to 1 in the same frame.
    Frame();
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{5}));
    EXPECT_EQ(menu->openDepth, 1);
    for (int i = 0; i < 3; ++i) {
        Frame();
        mainFades.push_back(main->fade);
    }
    EXPECT_EQ(mainFades, std::vector<float>(6, 1.0f)) << "the page below never fades";
    EXPECT_EQ(sub->fade, 0.0f);
    EXPECT_EQ(menu->GetTopPage(), main);
    PointAt(*opener);
    EXPECT_EQ(menu->ItemUnderCursor(), opener);

    // A back press on a page without a back name does nothing.
    menu->SetPendingAction();
    Frame();
    EXPECT_EQ(menu->GetTopPage(), main);
    // The action is used up even though it finds no item to press; left pending, it could act
    // later on a page that does have a back name.
    EXPECT_EQ(menu->pendingAction, 0u);
}

TEST_F(MenuTest, ClosingAPageMovesThePagesAboveItDown) {
    CMenuPage* pages[3];
    for (uint32_t id = 1; id <= 3; ++id) {
        pages[id - 1] = AddPage(id);
        AddItem(AddPanel(pages[id - 1], 0, 0, 100, 100, 1, 1), "X");
    }
    menu->UpdatePages();
    for (uint32_t id = 1; id <= 3; ++id)
        menu->OpenPageFrom(id, nullptr);
    Frames(3);
    EXPECT_EQ(pages[2]->openDepth, 3);
    // Close renumbers at once: page 3 goes from depth 3 to 2 and page 1 stays at 1. The closed
    // page's own depth is checked for 0 after the frames that follow.
    pages[1]->Close();
    EXPECT_EQ(menu->openDepth, 2);
    EXPECT_EQ(pages[0]->openDepth, 1);
    EXPECT_EQ(pages[2]->openDepth, 2) << "the page above moved down a layer";
    Frames(3);
    EXPECT_EQ(pages[1]->openDepth, 0);
    EXPECT_EQ(menu->GetTopPage(), pages[2]);
}

TEST_F(MenuTest, CloseAllAtOnceEndsModesAndHidesEverything) {
    char buffer[32] = "";
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 200, 1, 2);
    MenuItemDesc field;
    field.kind = kItemTextInput;
    field.inputBuffer = buffer;
    field.inputSize = sizeof buffer;
    field.event.actionCode = 9;
    CMenuItem* edit = AddItem(panel, field);
    CMenuItem* button = AddItem(panel, "B");
    menu->UpdatePages();
    Show(1);
    edit->Press();
    EXPECT_EQ(menu->openDepth, 2);
    EXPECT_EQ(menu->FindEditingItem(), edit);
    // With true, the page, its items and the editing mode must be gone without a frame in between.
    // PopAll also has to come before the next Frame, which would drop event 9.
    menu->CloseAll(true);
    EXPECT_EQ(menu->openDepth, 0);
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    EXPECT_EQ(PopAll(), (std::vector<int32_t>{9})) << "leaving the field queued its event";
    EXPECT_EQ(page->fade, 0.0f);
    EXPECT_EQ(page->openDepth, 0);
    EXPECT_EQ(button->background->visible, 0u);
    EXPECT_EQ(button->alpha, 0.0f);
    EXPECT_EQ(menu->shown, 0u);
    Frame();
    EXPECT_EQ(menu->shown, 0u);
}

TEST_F(MenuTest, PageLinksRememberTheirNameAndFocusItWhenThePageComesBack) {
    CMenuPage* main = AddPage(1);
    CMenuPanel* panel = AddPanel(main, 0, 0, 400, 300, 1, 3);
    AddItem(panel, "MM Play", kItemPageLink, 0, 2);
    CMenuItem* options = AddItem(panel, "MM Options", kItemPageLink, 0, 2);
    // The flag sits on the link, but the name is kept by the page that holds the link.
    options->desc.remember = 1;
    CMenuPage* other = AddPage(2);
    CMenuItem* back = AddItem(AddPanel(other, 0, 0, 400, 100, 1, 1), "O Back", kItemPageLink, 0, 1);
    menu->UpdatePages();
    Show(1);
    options->Press();
    EXPECT_STREQ(main->rememberedName, "MM Options");
    Frames(3);
    EXPECT_EQ(menu->GetTopPage(), other);
    back->Press();
    Frames(3);
    // Without the remembered name the focus would go to "MM Play", the first item of the panel.
    EXPECT_EQ(menu->ItemUnderCursor(), options);

    cursor.locked = 1;
    menu->FindItemByName("MM Play")->Press();
    EXPECT_STREQ(main->rememberedName, "") << "without the remember flag the name is cleared";
    Frames(3);
    // Read after page 2 has opened and before the way back, so a move made by page 1's focus shows
    // up as a difference.
    const float x = cursor.x, y = cursor.y;
    back->Press();
    Frames(3);
    EXPECT_EQ(cursor.x, x) << "a locked cursor is not moved by pages";
    EXPECT_EQ(cursor.y, y);
}

TEST_F(MenuTest, DirectionInputMovesAlongThePanelThenByNameThenToTheNearest) {
    // Left panel: a column of three; right panel: a column of two, away from it.
    CMenuPage* page = AddPage(1);
    CMenuPanel* left = AddPanel(page, -200, 0, 200, 300, 1, 3);
    CMenuItem* a = AddItem(left, "A");
    CMenuItem* text = AddItem(left, "T", kItemTextLine);
    CMenuItem* c = AddItem(left, "C");
    std::snprintf(left->desc.focusTargets[kMenuRight], kMenuNameLength, "%s", "E");
    std::snprintf(left->desc.focusTargets[kMenuDown], kMenuNameLength, "%s", "Nothing");
    CMenuPanel* right = AddPanel(page, 200, 50, 200, 200, 1, 2);
    CMenuItem* d = AddItem(right, "D");
    CMenuItem* e = AddItem(right, "E");
    menu->UpdatePages();
    Show(1);
    ASSERT_EQ(menu->ItemUnderCursor(), a);

    EXPECT_EQ(menu->HandleButton(kMenuDown), 1u);
    EXPECT_EQ(menu->ItemUnderCursor(), c) << "the text line is stepped over";
    EXPECT_EQ(menu->HandleButton(kMenuDown), 0u) << "a focus-target name that names nothing";
    EXPECT_EQ(menu->ItemUnderCursor(), c);
    EXPECT_EQ(menu->HandleButton(kMenuRight), 1u);
    EXPECT_EQ(menu->ItemUnderCursor(), e) << "no neighbour in the panel: the name";
    EXPECT_EQ(menu->HandleButton(kMenuUp), 1u);
    EXPECT_EQ(menu->ItemUnderCursor(), d);
    EXPECT_EQ(menu->HandleButton(kMenuLeft), 1u);
    EXPECT_EQ(menu->ItemUnderCursor(), a) << "no name: the nearest to the left along x, the first of equals";

    // Off every item: the nearest along the axis on the asked side.
    cursor = {0.0f, -500.0f};
    EXPECT_EQ(menu->HandleButton(kMenuUp), 1u);
    EXPECT_EQ(menu->ItemUnderCursor(), c);
    cursor = {500.0f, 0.0f};
    EXPECT_EQ(menu->HandleButton(kMenuRight), 0u);
    (void)text;

    // No top page while an item holds the depth: nothing moves.
    menu->openDepth = 2;
    EXPECT_EQ(menu->HandleButton(kMenuLeft), 0u);
    menu->openDepth = 1;
}

TEST_F(MenuTest, TheBusyWordTellsWhenThisUpdatesClickOrHotKeyWasTheMenus) {
    CMenuPage* base = AddPage(1);
    CMenuPanel* panel = AddPanel(base, 0, 0, 200, 100, 1, 2);
    CMenuItem* button = AddItem(panel, "Go", kItemButton, 5);
    MenuItemDesc keyed;
    std::snprintf(keyed.text, sizeof keyed.text, "Next");
    keyed.kind = kItemButton;
    keyed.event.actionCode = 6;
    keyed.hotKey = kKeyN;
    AddItem(panel, keyed);
    CMenuPage* over = AddPage(2);
    CMenuItem* cover = AddItem(AddPanel(over, 400, 0, 100, 50, 1, 1), "Cover", kItemButton, 7);
    menu->UpdatePages();
    Show(1);

    struct Step {
        const char* what;
        float x, y;
        uint32_t click;
        bool key;
        uint32_t busy;
    };
    // The first two rows share a position and differ only in the click. The point 300, 300 lies
    // outside the 200 by 100 panel, so the third row hits no item and the fourth can owe its 1
    // only to the key.
    const Step steps[] = {
        {"a click on an item", button->position.x, button->position.y, 1, false, 1},
        {"the cursor on an item without a click", button->position.x, button->position.y, 0, false, 0},
        {"a click beside every item", 300, 300, 1, false, 0},
        {"a hot key", 300, 300, 0, true, 1},
    };
    for (const Step& s : steps) {
        cursor.x = s.x;
        cursor.y = s.y;
        device.SetKey(kKeyN, s.key);
        input->Update();
        UpdateMenu(*menu, s.click);
        input->ClearTypedCharacters();
        EXPECT_EQ(menu->busy, s.busy) << s.what;
        // Releasing the key and running a plain frame keeps one step's press from reaching the
        // next.
        device.SetKey(kKeyN, false);
        Frame();
    }
    // A page over it takes the input: a click on the page beneath is no one's.
    menu->OpenPageFrom(2, nullptr);
    Frames(3);
    // The panel of page 2 at x = 400 does not overlap the button, so the page order, not the
    // geometry, keeps the click from it.
    PointAt(*button);
    Frame(1);
    EXPECT_EQ(menu->busy, 0u) << "the item of a page beneath";
    PointAt(*cover);
    Frame(1);
    EXPECT_EQ(menu->busy, 1u);
}

TEST_F(MenuTest, AnIconIdTheMenusTableLacksDrawsNothing) {
    CMenuPage* base = AddPage(1);
    CMenuPanel* panel = AddPanel(base, 0, 0, 200, 100, 1, 2);
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "Marked");
    desc.icon = 2;
    CMenuItem* marked = AddItem(panel, desc);
    CMenuItem* plain = AddItem(panel, "Plain");
    // Without a table an icon id shows nothing.
    menu->UpdatePages();
    EXPECT_EQ(marked->iconObject, nullptr);
    EXPECT_EQ(plain->iconObject, nullptr);
}

// The menu knows its edited item without a walk of its pages: the knowledge
// must follow every way a mode starts and ends, and never point at an item
// that is gone (the address build catches a stale pointer).
TEST_F(MenuTest, TheEditedItemIsKnownAsFieldsStartAndStopEditing) {
    char first[16] = "";
    char second[16] = "";
    MenuItemDesc field;
    field.kind = kItemTextInput;
    field.inputSize = sizeof first;
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 200, 1, 2);
    field.inputBuffer = first;
    CMenuItem* one = AddItem(panel, field);
    CMenuPage* other = AddPage(2);
    CMenuPanel* otherPanel = AddPanel(other, 0, -300, 400, 100, 1, 1);
    field.inputBuffer = second;
    CMenuItem* two = AddItem(otherPanel, field);
    menu->UpdatePages();
    Show(1);
    EXPECT_EQ(menu->FindEditingItem(), nullptr);

    // A click opens the field, Enter leaves it, the back input (the screen
    // presses the edited item) leaves it again.
    EXPECT_EQ(ClickOn(*one), one);
    device.TypeCharacter('a');
    Frame();
    // The text lands in first although field.inputBuffer points at second by now: the item works
    // from its own copy of the description.
    EXPECT_STREQ(first, "a");
    Tap(kEnter);
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    ASSERT_EQ(ClickOn(*one), one);
    // Press works as a toggle here: it starts editing on an idle field and ends it on an edited
    // one.
    menu->FindEditingItem()->Press();
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    EXPECT_EQ(menu->openDepth, 1);

    // Two fields at once (a screen opened the second): the first in list
    // order, then the one left.
    menu->OpenPageFrom(2, nullptr);
    Frames(3);
    // The field two starts first, yet one is the answer below, because its page was added to the
    // menu earlier.
    two->Press();
    one->Press();
    EXPECT_TRUE(one->Editing());
    EXPECT_EQ(menu->FindEditingItem(), one) << "the first of the menu's lists, not the last to start";
    one->Press();
    EXPECT_EQ(menu->FindEditingItem(), two);
    two->Press();
    EXPECT_EQ(menu->FindEditingItem(), nullptr);

    // A page closing ends every mode.
    two->Press();
    one->Press();
    // Closing page 1 ends the mode of two as well, although two lies on page 2.
    page->Close();
    EXPECT_FALSE(one->Editing());
    EXPECT_FALSE(two->Editing());
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    Frames(3);

    // Deleted while editing (its screen rebuilt under it): never asked about again.
    Show(2);
    ASSERT_EQ(ClickOn(*two), two);
    // Deletes two in its mode, so the menu must forget the pointer and give the layer back: depth
    // 2 becomes 1. The variable two dangles from here on and must not be used again.
    otherPanel->DeleteItems();
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    EXPECT_EQ(menu->openDepth, 1) << "its layer given back";
    Frames(2);
    CMenuItem* rebuilt = AddItem(otherPanel, field);
    menu->UpdatePages();
    Frames(2);
    EXPECT_EQ(ClickOn(*rebuilt), rebuilt);
    Tap(kEnter);
    EXPECT_EQ(menu->FindEditingItem(), nullptr);

    // One of two deleted: the other is still known.
    menu->OpenPageFrom(1, nullptr);
    Frames(3);
    rebuilt->Press();
    one->Press();
    // Here one is deleted in its mode while rebuilt, on the other page, stays in its own; the
    // editing count goes from 2 to 1.
    panel->DeleteItems();
    EXPECT_EQ(menu->FindEditingItem(), rebuilt);
    EXPECT_EQ(menu->EditingCount(), 1);
    rebuilt->Press();
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    EXPECT_EQ(menu->openDepth, 2) << "both pages open, no mode";
}

TEST_F(MenuTest, AKeyCaptureIsTheEditedItemUntilItEnds) {
    CMenuPage* page = AddPage(1);
    CMenuPanel* panel = AddPanel(page, 0, 0, 400, 100, 1, 2);
    MenuItemDesc desc;
    desc.kind = kItemKeyCapture;
    CMenuItem* capture = AddItem(panel, desc);
    menu->UpdatePages();
    Show(1);
    EXPECT_EQ(ClickOn(*capture), capture);
    // No frame runs before the check, so the capture has to end inside CloseAll itself, with false
    // as well.
    menu->CloseAll(false);
    EXPECT_EQ(menu->FindEditingItem(), nullptr);
    Show(1);
    capture->Press();
    ASSERT_EQ(menu->FindEditingItem(), capture);
    menu.reset();  // the menu destroyed in the mode deletes the item with its count
}
