// The respawn menu: its two pages, the choices it puts into the lockstep
// queue, and the highlight over the style page.
#include "game/respawn_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "engine/input/input.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/play_fixture.h"

namespace {

// Adds scripted input and a built respawn menu to the play fixture. Tests drive the menu through
// keys or direct calls and then read the lockstep queue to see what was sent.
class RespawnMenuTest : public PlayTest {
protected:
    void SetUp() override {
        // The base goes first because the lines below use its engine and players; TearDown runs
        // the base last for the same reason.
        PlayTest::SetUp();
        input = std::make_unique<CInput>(device);
        engine->input = input.get();
        MakePlay(2);
        // A local player id other than 0 makes the expected pairs prove that the id is really
        // taken from the local record.
        players->localRecord->playerId = 1;
        respawn.Build();
    }
    void TearDown() override {
        respawn.Destroy();
        // The engine's pointer is cleared before the input object is freed, so the engine is not
        // left pointing at a dead object while the base tears down.
        engine->input = nullptr;
        input.reset();
        PlayTest::TearDown();
    }

    // Input is read before the menu updates, so a key set by a test acts in this same frame. The
    // lockstep queue does not move on here; tests call NextFrame for that.
    void Frame() {
        input->Update();
        respawn.Update(1.0f);
    }
    // Opens the page and runs frames until its fade is done.
    void Open(uint32_t page) {
        respawn.OpenPage(page);
        for (int32_t i = 0; i < 10; ++i)
            Frame();
    }
    // Enter, as a player confirms the item the menu's cursor is on.
    void PressEnter() {
        // The key is down for exactly one Frame. Its release is set on the device without an
        // update, so the menu sees it on the next Frame.
        device.SetKey(kEnterKey, true);
        Frame();
        device.SetKey(kEnterKey, false);
    }
    // ASSERT_NE cannot be used in a function that returns a value, so a missing item is only
    // recorded before the pointer is dereferenced. Pass names that Build creates.
    CMenuItem& Item(const char* name) {
        CMenuItem* item = respawn.menu->FindItemByName(name);
        EXPECT_NE(item, nullptr) << name;
        return *item;
    }
    // An item's position in the style panel is its dash style: 0 is Charge, 1 is Blink.
    CMenuItem& StyleItem(int32_t style) { return *respawn.stylePanel->items->Get<CMenuItem>(style); }
    // The respawn choices queued for this frame, as {player, value}.
    std::vector<std::pair<uint32_t, int32_t>> Choices() {
        std::vector<std::pair<uint32_t, int32_t>> out;
        // Starts reading from the front of the queue, whatever was read before. The filter below
        // then skips queued actions that are not button commands.
        sync->ResetIteration();
        while (const CQueuedAction* action = sync->NextAction())
            if (action->kind == kActionButton && action->subKind == kButtonCommand)
                out.push_back({action->player, action->value});
        return out;
    }

    static constexpr uint8_t kEnterKey = 28;
    // The device is declared before the input built on it, so it is destroyed after it.
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    CRespawnMenu respawn;
};

TEST_F(RespawnMenuTest, BuildsTheTwoPages) {
    const CMenuPage* main = respawn.menu->FindPage(kRespawnPageMain);
    const CMenuPage* styles = respawn.menu->FindPage(kRespawnPageStyles);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(styles, nullptr);
    const CMenuPanel& mainPanel = *main->panels->Get<CMenuPanel>(0);
    EXPECT_EQ(mainPanel.desc.size.x, 250.0f);
    EXPECT_EQ(mainPanel.desc.size.y, 100.0f);
    EXPECT_EQ(mainPanel.desc.position.y, -425.0f);
    EXPECT_STREQ(Item("RM Respawn").desc.text, "Respawn");
    // The Respawn item carries a marker and not a style number; the marker is turned into the
    // player's current style when the choice is queued.
    EXPECT_EQ(Item("RM Respawn").desc.event.parameter, kRespawnCurrentStyle);
    EXPECT_STREQ(Item("RM Change Aura").desc.text, "Change Aura");
    EXPECT_EQ(Item("RM Change Aura").desc.targetPage, kRespawnPageStyles);

    EXPECT_STREQ(styles->desc.firstFocusName, "FS Default");
    ASSERT_EQ(respawn.stylePanel->items->GetCount(), 2);
    EXPECT_STREQ(StyleItem(0).desc.text, "Charge");
    EXPECT_STREQ(StyleItem(1).desc.text, "Blink");
    EXPECT_EQ(StyleItem(1).desc.event.parameter, 1u);
    EXPECT_EQ(respawn.stylePanel->desc.size.x, 500.0f);
    EXPECT_STREQ(respawn.titlePanel->items->Get<CMenuItem>(0)->desc.text, "Select Dash Style");
    EXPECT_EQ(respawn.titlePanel->desc.position.y, -425.0f + 25.0f);
    EXPECT_EQ(respawn.choice, kRespawnNoChoice);
    EXPECT_EQ(respawn.IsOpen(), 0u);
}

TEST_F(RespawnMenuTest, RespawnSendsTheCurrentDashStyle) {
    // Style 1 is used because a choice that wrongly fell back to zero would otherwise look
    // correct.
    players->localRecord->dashStyle = 1;
    Open(kRespawnPageMain);
    ASSERT_EQ(respawn.IsOpen(), 1u);
    EXPECT_EQ(respawn.menu->ItemUnderCursor(), &Item("RM Respawn"));
    // Moves to a fresh queue frame, so the choice read afterwards can only come from this key
    // press.
    NextFrame();
    PressEnter();
    EXPECT_EQ(Choices(), (std::vector<std::pair<uint32_t, int32_t>>{{1u, 1}}));
    // The page needs further frames to close after the choice is sent, so IsOpen is checked only
    // after ten of them.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(respawn.IsOpen(), 0u);
}

TEST_F(RespawnMenuTest, TheStylePageFocusesTheCurrentStyleAndSendsTheChosenOne) {
    // Runs both ways round: with style 0 current it sends 1, and with style 1 current it sends 0.
    // The second pass also shows that the page can be opened again after a choice.
    for (uint32_t current : {0u, 1u}) {
        SCOPED_TRACE(current);
        players->localRecord->dashStyle = current;
        Open(kRespawnPageStyles);
        // The page's first focus is looked up by the fixed name "FS Default". Opening the page
        // gives that name to the current style's item and empties the other's, which is how the
        // cursor lands on the right one.
        EXPECT_STREQ(StyleItem(int32_t(current)).desc.name, "FS Default");
        EXPECT_STREQ(StyleItem(int32_t(1 - current)).desc.name, "");
        EXPECT_EQ(respawn.menu->ItemUnderCursor(), &StyleItem(int32_t(current)));

        respawn.menu->MoveCursorToItem(&StyleItem(int32_t(1 - current)));
        NextFrame();
        PressEnter();
        EXPECT_EQ(Choices(), (std::vector<std::pair<uint32_t, int32_t>>{{1u, int32_t(1 - current)}}));
        for (int32_t i = 0; i < 10; ++i)
            Frame();
        EXPECT_EQ(respawn.IsOpen(), 0u);
    }
}

TEST_F(RespawnMenuTest, ArrowKeysMoveTheFocusUnlessThePauseMenuIsOpen) {
    constexpr uint8_t kRightArrow = 205;
    Open(kRespawnPageStyles);
    ASSERT_EQ(respawn.menu->ItemUnderCursor(), &StyleItem(0));
    CGuiManager gui;
    gui.menu->ShowPage(kGuiPagePause);
    // The arrow key is never released in this test. The menu ignores it while the pause page is
    // open, and the single Frame after CloseMenu sees it still down and moves the focus to item 1.
    device.SetKey(kRightArrow, true);
    Frame();
    EXPECT_EQ(respawn.menu->ItemUnderCursor(), &StyleItem(0));
    NextFrame();
    PressEnter();
    EXPECT_TRUE(Choices().empty()) << "Enter belongs to the pause menu";
    gui.CloseMenu(0, 1);
    Frame();
    EXPECT_EQ(respawn.menu->ItemUnderCursor(), &StyleItem(1));
}

TEST_F(RespawnMenuTest, ChangeAuraLeadsToTheStylePage) {
    Open(kRespawnPageMain);
    respawn.menu->MoveCursorToItem(&Item("RM Change Aura"));
    PressEnter();
    // Twenty frames, twice what Open runs, leave time for the main page to go and the style page
    // to come.
    for (int32_t i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(respawn.menu->GetTopPage(), respawn.menu->FindPage(kRespawnPageStyles));
    EXPECT_TRUE(Choices().empty());
}

TEST_F(RespawnMenuTest, ConfirmTakesTheStyleUnderTheCursorOnTheStylePageElseTheCurrentOne) {
    struct Case {
        uint32_t page;
        bool pointAtBlink;
        int32_t sent;
    };
    // The last row is the one case that sends something other than the current style 0: the cursor
    // is on Blink and the style page is open.
    const Case cases[] = {{kRespawnPageMain, false, 0}, {kRespawnPageStyles, false, 0}, {kRespawnPageStyles, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 10 + c.pointAtBlink);
        players->localRecord->dashStyle = 0;
        Open(c.page);
        if (c.pointAtBlink)
            respawn.menu->MoveCursorToItem(&StyleItem(1));
        NextFrame();
        // Confirm closes the page at once but only raises sendFlag. The choice goes out in the
        // next Update, which lowers the flag again.
        respawn.Confirm();
        EXPECT_EQ(respawn.sendFlag, 1u);
        EXPECT_EQ(respawn.IsOpen(), 0u);
        respawn.Update(1.0f);
        EXPECT_EQ(respawn.sendFlag, 0u);
        EXPECT_EQ(Choices(), (std::vector<std::pair<uint32_t, int32_t>>{{1u, c.sent}}));
        // Lets the closed page finish its fade, so the next case opens its page from rest.
        for (int32_t i = 0; i < 10; ++i)
            respawn.Update(1.0f);
    }
}

TEST_F(RespawnMenuTest, ConfirmWithNoPageOpenSendsNothing) {
    respawn.Confirm();
    respawn.Update(1.0f);
    EXPECT_EQ(respawn.sendFlag, 0u);
    EXPECT_TRUE(Choices().empty());
}

TEST_F(RespawnMenuTest, SinglePlayQueuesAChoiceOnce) {
    respawn.QueueRespawnChoice(1, 0);
    // Outside multiplayer no repeat is kept, so the Update in the following frame has nothing to
    // queue.
    EXPECT_EQ(respawn.pending, nullptr);
    EXPECT_EQ(Choices().size(), 1u);
    NextFrame();
    respawn.Update(1.0f);
    EXPECT_TRUE(Choices().empty());
}

TEST_F(RespawnMenuTest, MultiplayerQueuesAChoiceAgainOnTheNextFrame) {
    game->multiplayer = 1;
    players->localRecord->dashStyle = 1;
    // The marker is resolved when the choice is queued: the pending action already holds style 1,
    // so a later change of dashStyle would not alter the repeat.
    respawn.QueueRespawnChoice(1, kRespawnCurrentStyle);
    ASSERT_NE(respawn.pending, nullptr);
    EXPECT_EQ(respawn.pending->kind, kActionButton);
    EXPECT_EQ(respawn.pending->subKind, kButtonCommand);
    EXPECT_EQ(respawn.pending->value, 1);
    EXPECT_EQ(respawn.pending->player, 1u);
    // A second choice in the same frame does not replace the repeat.
    CQueuedAction* repeat = respawn.pending;
    // This choice asks for style 0 while the repeat holds style 1. The pair {1, 1} read in the
    // next frame shows that the first choice won.
    respawn.QueueRespawnChoice(1, 0);
    EXPECT_EQ(respawn.pending, repeat);

    NextFrame();
    respawn.Update(1.0f);
    // The repeat is dropped once it has been queued again, so a choice goes out in two frames at
    // most, and the third frame below is empty.
    EXPECT_EQ(respawn.pending, nullptr);
    EXPECT_EQ(Choices(), (std::vector<std::pair<uint32_t, int32_t>>{{1u, 1}}));
    NextFrame();
    respawn.Update(1.0f);
    EXPECT_TRUE(Choices().empty());
}

TEST_F(RespawnMenuTest, TheHighlightGrowsWithTheFadeOverTheTitle) {
    respawn.Update(1.0f);
    EXPECT_EQ(respawn.highlight->visible, 0u) << "no page open";
    Open(kRespawnPageStyles);
    // With the page still open, a fade of 0 is enough to hide the highlight.
    respawn.Update(0.0f);
    EXPECT_EQ(respawn.highlight->visible, 0u) << "fade 0";

    respawn.Update(0.5f);
    const CMenuPanel& title = *respawn.titlePanel;
    EXPECT_EQ(respawn.highlight->visible, 1u);
    // The full width is the panel's 500 less 3.5, so 496.5, and half the fade gives 248.25. The
    // position is the bar's centre, so it shifts as the bar grows: 124.125 left of the title's
    // centre at half fade, and right on it at full fade.
    EXPECT_FLOAT_EQ(respawn.highlight->scale.x, (500.0f - 3.5f) * 0.5f);
    EXPECT_FLOAT_EQ(respawn.highlight->scale.y, 5.0f);
    EXPECT_FLOAT_EQ(respawn.highlight->alpha, 0.5f);
    // Its left end stays at the panel's left edge.
    EXPECT_FLOAT_EQ(respawn.highlight->position.x - respawn.highlight->scale.x / 2.0f,
                    title.desc.position.x - 250.0f + 1.75f);
    // 2.5 is half the bar's height of 5, so the bar's near edge lies 25 from the title's position.
    EXPECT_FLOAT_EQ(respawn.highlight->position.y, title.desc.position.y + 25.0f + 2.5f);

    respawn.Update(1.0f);
    EXPECT_FLOAT_EQ(respawn.highlight->scale.x, 500.0f - 3.5f);
    // Alpha does not simply follow the fade: it is 0.5 at half fade but falls to 0.15 at full
    // fade.
    EXPECT_FLOAT_EQ(respawn.highlight->alpha, 0.15f);
}

TEST_F(RespawnMenuTest, BuildingAgainStartsOver) {
    game->multiplayer = 1;
    respawn.QueueRespawnChoice(1, 0);
    ASSERT_NE(respawn.pending, nullptr);
    // Builds over a menu that is already built, with no Destroy between. The waiting repeat must
    // be dropped, or a choice from before the rebuild would be sent in the next Update.
    respawn.Build();
    EXPECT_EQ(respawn.pending, nullptr);
    EXPECT_EQ(respawn.IsOpen(), 0u);
    EXPECT_NE(respawn.menu->FindPage(kRespawnPageStyles), nullptr);
}

}  // namespace
