// The GUI manager that every state shares: the mouse summary, opening and
// closing the pause menu, its entries and the leave confirmation, the
// direction repeat, the stick cursor and its clamp, and the actions.
#include "menus/gui_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/core/user_files.h"
#include "engine/render/graphic_object.h"
#include "files/folder_tree.h"
#include "game/chat_box.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"
#include "tests/menus/gui_fixture.h"
#include "tests/support/walk_keys.h"

namespace {

// Drives CGuiManager frame by frame through a scripted input device and checks what the menu, the
// cursor and the current game state look like afterwards. TestState stands in for a real state,
// with its leave question, cursor answer and extra pause entries set by the test. Frame polls the
// input and then updates the manager; Tap, OpenPause and Choose are built on it, so time in these
// tests is counted in frames. The help text tests add a file that outlives the manager, which they
// rebuild to act out a new run of the game.
constexpr uint8_t kKeyEsc = 1, kKeyDownArrow = 208, kKeyUpArrow = 200;
constexpr uint32_t kActionMenuPause = 12;
constexpr int32_t kFadeFrames = 10;  // a page's fade and start delay are over

// A state whose answers the test sets.
class TestState : public IGamestate {
public:
    void RunFrame() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
    void Pause() override { paused = 1; }
    void Resume() override { paused = 0; }
    // Returns 0 without a question or for a code other than warningCode. Otherwise the question is
    // cut to fit the buffer; with a null or empty buffer the result still tells that there is one.
    uint32_t GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) override {
        (void)lines, (void)width;
        if (question.empty() || code != warningCode)
            return 0;
        if (text && size)
            std::snprintf(text, size, "%s", question.c_str());
        return 1;
    }
    // Adds the numbered entries that lengthen the pause menu; they come on top of the three the
    // manager puts there for this state.
    void FillPauseMenu(CMenuPanel* panel) override {
        for (int32_t i = 0; i < extraEntries; ++i) {
            MenuItemDesc desc;
            std::snprintf(desc.text, sizeof desc.text, "Entry %d", int(i));
            std::snprintf(desc.name, sizeof desc.name, "Entry %d", int(i));
            desc.kind = kItemButton;
            panel->AddItem(new CMenuItem(desc, panel));
        }
    }
    std::string question;
    // The code asked about for the main menu entry. The invitation tests set 4 instead, so that
    // only the lobby question is answered.
    int32_t warningCode = 3;
    int32_t extraEntries = 0;
};

class GuiManagerTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The state is a member of the fixture, and GuiTest::TearDown clears this pointer before
        // the member is destroyed.
        game->currentState = &state;
    }

    // One poll and one update, with the given actions' values set over the poll.
    void Frame(std::initializer_list<std::pair<uint32_t, float>> actions = {}) {
        // The poll has to come first: it sets the action values itself and would wipe out the ones
        // given here. For the same reason they last for a single frame unless passed again.
        input->Update();
        for (const auto& [id, value] : actions)
            input->FindAction(id)->value = value;
        gui->Update();
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            Frame();
    }
    // One frame down and one frame up, so that the next Tap is a new press and not a held key. The
    // two frames count towards any delay a test is waiting out.
    void Tap(uint8_t key) {
        device.SetKey(key, true);
        Frame();
        device.SetKey(key, false);
        Frame();
    }
    // A failing ASSERT here leaves this helper only; the calling test carries on.
    void OpenPause() {
        Tap(kKeyEsc);
        Frames(kFadeFrames);
        ASSERT_EQ(TopPage(), kGuiPagePause);
    }
    // The focus onto the item, then Enter.
    void Choose(CMenuItem* item) {
        gui->menu->MoveCursorToItem(item);
        Tap(kKeyEnter);
    }
    // Gives 0 when the menu is hidden or has no page, so a comparison with a page id fails instead
    // of reading through null.
    uint32_t TopPage() const {
        const CMenuPage* top = gui->menu->shown ? gui->menu->GetTopPage() : nullptr;
        return top ? top->desc.id : 0;
    }
    // Gives the item's name and not its shown text; "-" means that nothing has the focus.
    std::string Focus() const {
        const CMenuItem* item = gui->menu->ItemUnderCursor();
        return item ? item->desc.name : "-";
    }

    TestState state;
};

TEST_F(GuiManagerTest, AReleasedButtonReportsMinusOneForOneUpdateThenZeroWithItsVectorsCleared) {
    device.SetMouseButton(0, true);
    Frame();
    EXPECT_EQ(gui->mouse.buttons[0], 1);
    // Motion while the button is down gives the drag vectors something to hold, so that finding
    // them zero after the release means they were cleared.
    device.MoveMouse(10, 0);
    Frame();
    EXPECT_EQ(gui->mouse.buttons[0], 2);
    device.SetMouseButton(0, false);
    Frame();
    EXPECT_EQ(gui->mouse.buttons[0], -1);
    for (const Vec3* v : {&gui->mouse.dragOffset[0], &gui->mouse.worldDragOffset[0], &gui->mouse.pressPosition[0],
                          &gui->mouse.worldPressPosition[0]}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
    }
    Frame();
    EXPECT_EQ(gui->mouse.buttons[0], 0);
    EXPECT_EQ(gui->mouse.buttons[1], 0) << "the other buttons were never pressed";
}

TEST_F(GuiManagerTest, EscapeOpensThePauseMenuAndPausesButNotWhileAPlayStatesChatIsOpen) {
    RecordingPlaystate& play = MakePlay();
    game->currentState = &play;
    play.chatBox = new CChatBox();
    play.chatBox->Open(kChatModeAll);
    Tap(kKeyEsc);
    EXPECT_EQ(gui->IsMenuOpen(), 0u) << "Escape belongs to the chat line";
    play.chatBox->Close();
    OpenPause();
    EXPECT_EQ(Focus(), "ESC Back to game");
    EXPECT_NE(play.IsPaused(), 0u);
    game->currentState = &state;
    gui->CloseMenu(0, 1);
}

TEST_F(GuiManagerTest, MenuPauseClosesTheMenuOnThePausePageOnlyAndBackToGameResumes) {
    OpenPause();
    EXPECT_EQ(state.IsPaused(), 1u);
    gui->menu->ShowPage(kGuiPageOptions);
    Frames(kFadeFrames);
    Frame({{kActionMenuPause, 1.0f}});
    Frames(kFadeFrames);
    EXPECT_EQ(TopPage(), kGuiPageOptions) << "on the options page Menu/Pause does nothing";

    gui->menu->ShowPage(kGuiPagePause);
    Frames(kFadeFrames);
    Frame({{kActionMenuPause, 1.0f}});
    // Checked without waiting for a fade: the menu counts as closed in the very frame that took
    // the action.
    EXPECT_EQ(gui->IsMenuOpen(), 0u);
    EXPECT_EQ(state.IsPaused(), 0u);

    OpenPause();
    Tap(kKeyEsc);  // back presses "Back to Game"
    EXPECT_EQ(gui->IsMenuOpen(), 0u);
    EXPECT_EQ(state.IsPaused(), 0u);
}

TEST_F(GuiManagerTest, MainMenuLeavesAtOnceWithoutALeaveWarningAndAsksWithOne) {
    struct Case {
        const char* question;
        uint32_t kind;
        int32_t action;
    };
    // The question decides what the entry is. Without one it is a button that carries the main
    // menu action itself; with one it links to the confirmation page, and the main menu action
    // moves to the Yes item.
    for (const Case& c : {Case{"", kItemButton, kGuiActionMainMenu},
                          Case{"Back to Main Menu?", kItemPageLink, kGuiActionConfirm}}) {
        SCOPED_TRACE(c.question);
        state.question = c.question;
        // Cleared for each case, or the request left by the first would make the second look as if
        // it had left without asking.
        game->stateRequest.nextState = kStateNone;
        // The question has to be set before this, since the entry is expected in its final kind as
        // soon as the menu is open.
        OpenPause();
        ASSERT_NE(gui->mainMenuItem, nullptr);
        EXPECT_EQ(gui->mainMenuItem->desc.kind, c.kind);
        EXPECT_EQ(gui->mainMenuItem->desc.event.actionCode, c.action);
        Choose(gui->mainMenuItem);
        if (c.question[0] == 0) {
            EXPECT_EQ(game->stateRequest.nextState, kStateMenuLevelList);
            EXPECT_EQ(gui->IsMenuOpen(), 0u) << "closed at once";
            continue;
        }
        EXPECT_EQ(game->stateRequest.nextState, kStateNone);
        Frames(kFadeFrames);
        EXPECT_EQ(TopPage(), kGuiPageConfirmation);
        // The focus starts on No, so a second Enter by reflex does not leave the level.
        EXPECT_EQ(Focus(), "ESC SC No");
        ASSERT_EQ(gui->confirmTextPanel->items->GetCount(), 1);
        EXPECT_STREQ(gui->confirmTextPanel->items->Get<CMenuItem>(0)->desc.text, "Back to Main Menu?");
        EXPECT_EQ(gui->yesItem->desc.event.actionCode, kGuiActionMainMenu);
        Choose(gui->yesItem);
        EXPECT_EQ(game->stateRequest.nextState, kStateMenuLevelList);
        EXPECT_EQ(gui->IsMenuOpen(), 0u);
    }
}

TEST_F(GuiManagerTest, NineEntriesShowEightRowsAndTheNinthIsReached) {
    state.extraEntries = 6;  // with "Back to Game", "Options" and "Main Menu"
    OpenPause();
    ASSERT_EQ(gui->pausePanel->items->GetCount(), 9);
    EXPECT_EQ(gui->pausePanel->VisibleRows(), kPauseRowsShown);
    // From the first entry eight steps reach index 8. Eight rows are shown, so the top row must be
    // 8 - 7 = 1, which is the scroll index expected below.
    for (int32_t i = 0; i < 8; ++i)
        Tap(kKeyDownArrow);
    EXPECT_EQ(Focus(), "ESC Back Main");
    EXPECT_EQ(gui->pausePanel->scrollIndex, 1);
}

TEST_F(GuiManagerTest, AHeldDirectionFiresAtOnceAfterThirtyAndThenEveryTenFramesAndANewOneStartsAgain) {
    state.extraEntries = 6;
    OpenPause();
    std::vector<int32_t> moves;
    std::string last = Focus();
    device.SetKey(kKeyDownArrow, true);
    // Four moves fit into these 55 frames: one at once, one after 30 frames, then at 40 and 50.
    // The next would come at 60. Nine entries leave room for all four, so each move changes the
    // focus and is seen.
    for (int32_t frame = 0; frame < 55; ++frame) {
        Frame();
        if (Focus() != last)
            moves.push_back(frame);
        last = Focus();
    }
    EXPECT_EQ(moves, (std::vector<int32_t>{0, 30, 40, 50}));
    // Both keys change before the same poll, so there is no neutral frame between the directions.
    // The new one must be recognised by its direction and not by a pause in the input.
    device.SetKey(kKeyDownArrow, false);
    device.SetKey(kKeyUpArrow, true);
    Frame();
    EXPECT_NE(Focus(), last) << "the other direction fires at once";
    EXPECT_EQ(gui->repeatDirection, kMenuUp);
}

TEST(GuiStick, TheSquareMapsOntoTheDiscAndFullTiltComesAtNinetyFivePercentBeyondTheDeadZone) {
    struct Case {
        float x, y, deadZone, outX, outY;
    };
    // Tilt is measured from the edge of the dead zone and divided by 0.95 of what remains. For 0.5
    // that is (0.5 - 0.2) / 0.8 = 0.375, and 0.375 / 0.95 = 0.394737. For 0.96 it is 0.95 / 0.95 =
    // 1, and stronger tilt stays at 1. The corner (1, 1) comes out at length 1, not 1.414, so
    // diagonals are no faster.
    const Case cases[] = {
        {1.0f, 0.0f, 0.2f, 1.0f, 0.0f},
        {0.96f, 0.0f, 0.2f, 1.0f, 0.0f},           // 0.2 + 0.95 x 0.8
        {0.5f, 0.0f, 0.2f, 0.394737f, 0.0f},       // 0.3 / 0.8 / 0.95
        {0.1f, 0.0f, 0.2f, 0.0f, 0.0f},            // inside the dead zone
        {1.0f, 1.0f, 0.0f, 0.707107f, 0.707107f},  // a corner lands on the circle
        {0.0f, -0.5f, 0.0f, 0.0f, -0.526316f},
    };
    for (const Case& c : cases) {
        // Neither value is a possible step, so the function must write both outputs, also inside
        // the dead zone where the result is 0.
        float x = 9.0f, y = 9.0f;
        StickToCursorStep(c.x, c.y, c.deadZone, x, y);
        EXPECT_NEAR(x, c.outX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.outY, 1e-5f) << c.x << "," << c.y;
    }
}

TEST_F(GuiManagerTest, TheCursorShowsWhenTheMouseMovesOverTheOpenMenuAndIsClampedAtEveryEdge) {
    OpenPause();
    EXPECT_EQ(gui->cursor->visible, 0u);
    const Vec3 focused = gui->menu->ItemUnderCursor()->position;
    device.MoveMouse(3, 3);
    Frame();
    EXPECT_EQ(gui->cursor->visible, 1u);
    // The first motion only brings the cursor up: the three counts are not added to its place.
    EXPECT_FLOAT_EQ(gui->cursor->position.x, focused.x) << "it appears where the focus was";
    EXPECT_FLOAT_EQ(gui->cursor->position.y, focused.y);
    struct Case {
        int32_t dx, dy;
        float x, y;
    };
    const float w = gui->halfWidth;
    // Each case starts where the one before ended, which is why the way back is twice as long and
    // why x stays at -w for the last two. Positive dy moves the mouse down while y grows upwards,
    // so 100000 ends at -500.
    for (const Case& c : {Case{100000, 0, w, focused.y}, Case{-200000, 0, -w, focused.y},
                          Case{0, 100000, -w, -500.0f}, Case{0, -200000, -w, 500.0f}}) {
        device.MoveMouse(c.dx, c.dy);
        Frame();
        EXPECT_EQ(gui->cursor->visible, 1u);
        EXPECT_FLOAT_EQ(gui->cursor->position.x, c.x);
        EXPECT_FLOAT_EQ(gui->cursor->position.y, c.y);
        EXPECT_FLOAT_EQ(gui->mouse.cursorPosition.y, c.y);
    }
}

TEST_F(GuiManagerTest, APlacedPointerLandsThereWhateverTheSensitivityClampedAndShown) {
    const float w = gui->halfWidth;
    struct Case {
        const char* what;
        bool menuOpen;
        uint32_t stateCursor;
        float sensitivity;
        int32_t x, y, dx, dy;  // the placement and counts after it
        float atX, atY;        // where the cursor is after the frame
        uint32_t shown;
    };
    // The placement is taken in menu units and not scaled: at sensitivity 0.3 the cursor still
    // lands on -7, 41. Counts that follow are scaled, at 1.5 units each times the sensitivity. In
    // the fast case 2 counts right give 10 + 7.5 = 17.5, and 4 counts down give 10 - 15 = -5. The
    // last case shows that a placement made while the cursor was hidden does not come back later.
    const Case cases[] = {
        {"over the open menu", true, 0, 1.0f, 120, -300, 0, 0, 120.0f, -300.0f, 1},
        {"a slow mouse", true, 0, 0.3f, -7, 41, 0, 0, -7.0f, 41.0f, 1},
        {"a fast mouse, then motion", true, 0, 2.5f, 10, 10, 2, 4, 10.0f + 2 * 1.5f * 2.5f, 10.0f - 4 * 1.5f * 2.5f, 1},
        {"beyond the right edge", true, 0, 1.0f, 100000, 0, 0, 0, w, 0.0f, 1},
        {"beyond the bottom", true, 0, 1.0f, -50, -700, 0, 0, -50.0f, -500.0f, 1},
        {"a state that shows the cursor", false, 1, 1.7f, -200, 480, 0, 0, -200.0f, 480.0f, 1},
        {"nothing shows the cursor", false, 0, 1.0f, 30, 30, 0, 0, 0.0f, 0.0f, 0},
        {"after a hidden placement", true, 0, 1.0f, 60, -60, 0, 0, 60.0f, -60.0f, 1},
    };
    for (const Case& c : cases) {
        // From here to the mouse fields the traces of the previous case are removed: open menu,
        // shown cursor, its place and the input's own copy of it.
        gui->CloseMenu(0, 1);
        Frames(kFadeFrames);
        gui->cursor->visible = 0;
        gui->cursor->position = {0.0f, 0.0f, 0.0f};
        input->mice[0].cursorX = 0.0f;
        input->mice[0].cursorY = 0.0f;
        if (c.menuOpen)
            OpenPause();
        state.cursorShown = c.stateCursor;
        g_Settings.mouseSensitivity = c.sensitivity;
        device.MoveMouse(500, 500);  // overridden by the placement
        device.PlacePointer(c.x, c.y);
        // Motion before the placement and motion after it reach the same poll, so their order
        // within one frame is what counts.
        device.MoveMouse(c.dx, c.dy);
        Frame();
        EXPECT_EQ(gui->cursor->visible, c.shown) << c.what;
        if (!c.shown)
            continue;
        EXPECT_FLOAT_EQ(gui->cursor->position.x, c.atX) << c.what;
        EXPECT_FLOAT_EQ(gui->cursor->position.y, c.atY) << c.what;
        EXPECT_FLOAT_EQ(gui->mouse.cursorPosition.y, c.atY) << c.what;
        // A frame without input: the placement must be used once, and neither be applied again nor
        // fall back to the old place.
        Frame();
        EXPECT_FLOAT_EQ(gui->cursor->position.x, c.atX) << c.what << ": it stays once placed";
    }
    state.cursorShown = 0;
}

TEST_F(GuiManagerTest, NoGoesBackToThePauseMenuInsideItAndClosesOutsideIt) {
    state.question = "Join Lobby?";
    state.warningCode = 4;
    gui->ShowConfirmation(4);
    // The same question gives two kinds of No. Outside the pause menu it is a button with its own
    // action and parameter 1, as there is no page to go back to; inside it is a link to the pause
    // page with parameter 0.
    EXPECT_EQ(gui->noItem->desc.kind, kItemButton) << "asked outside the pause menu";
    EXPECT_EQ(gui->noItem->desc.event.actionCode, kGuiActionNo);
    EXPECT_EQ(gui->noItem->desc.event.parameter, 1u);
    EXPECT_EQ(gui->yesItem->desc.event.actionCode, 4);

    OpenPause();
    gui->ShowConfirmation(4);
    EXPECT_EQ(gui->noItem->desc.kind, kItemPageLink);
    EXPECT_EQ(gui->noItem->desc.targetPage, kGuiPagePause);
    EXPECT_EQ(gui->noItem->desc.event.parameter, 0u);
}

TEST_F(GuiManagerTest, ALeaveQuestionLongerThanItsBufferIsCut) {
    state.question = std::string(300, 'x');
    gui->ShowConfirmation(3);
    ASSERT_EQ(gui->confirmTextPanel->items->GetCount(), 1);
    // 127 characters and the closing zero fill a buffer of 128.
    EXPECT_EQ(std::string(gui->confirmTextPanel->items->Get<CMenuItem>(0)->desc.text), std::string(127, 'x'));
}

TEST_F(GuiManagerTest, AVolumePickSetsTheVolumeAndRewritesTheRows) {
    OpenPause();
    // The page offset counts from one above the sound page's id, the volume rows from zero: music
    // is page offset 2 but volumeItems[1].
    gui->menu->ShowPage(kGuiPageSound + 2);  // music
    Frames(kFadeFrames);
    CMenuItem* half = gui->menu->FindPage(kGuiPageSound + 2)->panels->Get<CMenuPanel>(0)->items->Get<CMenuItem>(5);
    Choose(half);
    EXPECT_FLOAT_EQ(sound->manager->GetMusicVolume(0), 0.5f);
    EXPECT_STREQ(gui->volumeItems[1]->desc.text, "Music Volume: 50%");
    EXPECT_EQ(half->desc.selected, 1u);
    // The picked row now has the name that marks the current volume; its number is the row's index
    // in volumeItems.
    EXPECT_STREQ(half->desc.name, "Volume Default1");
}

// An invitation while playing waits for the menus and asks there, never over
// the level; after one was accepted and the online layer dropped its lobby,
// the next invitation is asked about again.
TEST_F(GuiManagerTest, AnInvitationWaitsForTheMenusAndIsAskedAboutAgainAfterOneWasAccepted) {
    // Guest and host are two stores in one offline world, which is how the lobby made by one can
    // be joined by the other.
    OfflineStoreWorld world;
    OfflineStore store{world, 101, "guest"};
    OfflineStore hostStore{world, 303, "host"};
    OsManualClock netClock;
    FakeOnlineGame onlineGame;
    CNetInterface net{&store, &netClock, false};
    net.SetGame(&onlineGame);
    net.StartupNetwork(false);
    hostStore.Start();
    CNetInterface host(&hostStore, &netClock, false);
    host.StartupNetwork(false);
    LobbyInfo settings{};
    std::snprintf(settings.lobbyName, sizeof settings.lobbyName, "Friday");
    settings.memberLimit = 4;
    host.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
    // The lobby task is carried out by this update; the lobby id is read after it.
    host.UpdateNetwork(false);
    const uint64_t lobby = host.GetLobbyInfo()->lobbyId;
    ASSERT_NE(lobby, 0u);
    // The manager is given no net interface directly, so the test's own is put into the global for
    // as long as the invitations are tried.
    g_NetInterface = &net;
    state.question = "Join Lobby?";
    state.warningCode = 4;

    // The second round is the real test: it fails if the manager still takes the first invitation
    // as the one already dealt with.
    for (int32_t invitation = 0; invitation < 2; ++invitation) {
        SCOPED_TRACE(invitation);
        game->stateRequest.nextState = kStateNone;
        net.RequestJoinLobby(lobby);
        // The request becomes a pending lobby here, and that is what the manager looks for.
        net.UpdateNetwork(false);
        ASSERT_NE(net.GetPendingLobby(), nullptr);
        Frames(kFadeFrames);
        EXPECT_FALSE(gui->menu->shown) << "the level keeps the player's input";
        Tap(kKeyEsc);
        Frames(kFadeFrames);
        EXPECT_EQ(TopPage(), kGuiPageConfirmation) << "the player is asked once he opens the menus";
        EXPECT_EQ(state.IsPaused(), 1u);
        Choose(gui->yesItem);
        EXPECT_EQ(game->stateRequest.nextState, kStateMenuLeaveModding) << "accepted: to the main menu";
        // The main menu joins the lobby, and the online layer lets the invitation go.
        net.ClearPendingLobby();
        // The manager needs one update without a pending lobby to forget that it has handled an
        // invitation.
        Frame();
        EXPECT_EQ(gui->invitationHandled, 0u);
    }
    // The interface is a local of this test, so the global must not point to it once the test is
    // over.
    g_NetInterface = nullptr;
}

}  // namespace

// --- help texts

class HelpTextTest : public GuiManagerTest {
protected:
    // Button 0 is "Remind Me Later" and button 1 is "OK". It is looked up at each call, because
    // Restart replaces the manager and its items.
    CMenuItem* Button(int32_t i) const { return gui->helpButtonPanel->items->Get<CMenuItem>(i); }
    // Shows the topic and waits until its buttons take presses.
    void ShowReady(uint32_t topic) {
        gui->ShowHelpText(topic, 1, 0, nullptr);
        ASSERT_EQ(gui->shownTopic, topic);
        Frames(int32_t(kHelpButtonDelay));
    }
    // The reset comes first so that the old manager is gone before the new one is built; the
    // assignment alone would build the new one while the old still existed. The new manager takes
    // its help text flags from the file, and item pointers from before the call are no longer
    // valid.
    void Restart() {
        gui.reset();
        gui = std::make_unique<CGuiManager>();
    }
};

TEST_F(HelpTextTest, TheDialogPausesAndHoldsTheTopicWithTwoDelayedButtonsBelowItsPanel) {
    gui->ShowHelpText(kHelpSequences, 1, 0, nullptr);
    EXPECT_EQ(gui->buttonDelay, kHelpButtonDelay);
    Frames(kFadeFrames);
    EXPECT_EQ(TopPage(), kGuiPageHelp);
    EXPECT_EQ(state.IsPaused(), 1u);
    EXPECT_STREQ(gui->helpPanel->desc.header, "Sequences");
    EXPECT_NE(std::string(gui->helpTextItem->desc.text).find(ModdingFolder()), std::string::npos)
        << "the real modding folder is named";
    EXPECT_LT(gui->dimOverlay->layer, gui->helpPanel->drawOrder);
    ASSERT_EQ(gui->helpButtonPanel->items->GetCount(), 2);
    const char* const texts[2] = {"Remind Me Later", "OK"};
    const char* const names[2] = {"ESC TT Cancel", "ESC TT Ok"};
    for (int32_t i = 0; i < 2; ++i) {
        const MenuItemDesc& desc = Button(i)->desc;
        EXPECT_STREQ(desc.text, texts[i]);
        EXPECT_STREQ(desc.name, names[i]);
        EXPECT_EQ(desc.kind, kItemCloseButton);
        EXPECT_EQ(desc.event.actionCode, kGuiActionHelpButton);
        // One action serves both buttons: the parameter tells which was pressed, and the event's
        // words carry the topic and that the dialog closes.
        EXPECT_EQ(desc.event.parameter, uint32_t(i));
        EXPECT_EQ(desc.event.words[kHelpCloseWord], 1u);
        EXPECT_EQ(desc.event.words[kHelpTopicWord], kHelpSequences);
        EXPECT_EQ(desc.disabled, 1u);
    }
    const CMenuPanel& panel = *gui->helpPanel;
    const CMenuPanel& buttons = *gui->helpButtonPanel;
    EXPECT_FLOAT_EQ(buttons.desc.size.x, kHelpDialogWidth);
    // Positions are centres and y grows upwards, so an edge is the centre plus or minus half the
    // height. With a panel 400 high and buttons 100 high, the centres would be 50 and -200: they
    // meet at -150, and the pair reaches from 250 to -250.
    EXPECT_FLOAT_EQ(buttons.desc.position.y + buttons.desc.size.y / 2.0f, panel.desc.position.y - panel.desc.size.y / 2.0f)
        << "the buttons sit directly below the text";
    EXPECT_FLOAT_EQ(panel.desc.position.y + panel.desc.size.y / 2.0f,
                    -(buttons.desc.position.y - buttons.desc.size.y / 2.0f))
        << "both are centred together";
    Frames(int32_t(kHelpButtonDelay));
    EXPECT_EQ(Button(0)->desc.disabled, 0u);
    EXPECT_EQ(Button(1)->desc.disabled, 0u);
    EXPECT_GT(gui->dimOverlay->alpha, 0.4f);
}

TEST_F(HelpTextTest, PressesInTheFirstThirtyFramesAreIgnored) {
    gui->ShowHelpText(kHelpWelcome, 1, 0, nullptr);
    Frames(kFadeFrames);
    // Ten frames of fading and the two of this press are still within the thirty, so the button is
    // in focus but disabled and the press must be lost, not kept for later.
    Choose(Button(1));
    EXPECT_EQ(gui->shownTopic, kHelpWelcome);
    EXPECT_EQ(TopPage(), kGuiPageHelp);
    Frames(int32_t(kHelpButtonDelay));
    Choose(Button(1));
    EXPECT_EQ(gui->shownTopic, kNoHelpTopic);
    EXPECT_EQ(gui->IsMenuOpen(), 0u);
    EXPECT_EQ(state.IsPaused(), 0u);
}

TEST_F(HelpTextTest, OkKeepsATopicAwayAcrossARestartAndRemindMeLaterOnlyForThisRun) {
    const struct {
        uint32_t topic;
        int32_t button;      // 0 "Remind Me Later", 1 "OK"
        uint32_t afterRestart;  // WasHelpTextShown in the next run
    } cases[] = {{kHelpLevelTemplates, 1, 1}, {kHelpNewSequence, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        ShowReady(c.topic);
        Choose(Button(c.button));
        EXPECT_EQ(gui->shownTopic, kNoHelpTopic);
        // Either answer marks the topic as shown for this run; the difference appears after the
        // restart, where only the one closed with "OK" is still marked.
        EXPECT_EQ(gui->WasHelpTextShown(c.topic), 1u);
        gui->ShowHelpText(c.topic, 1, 0, nullptr);
        EXPECT_EQ(gui->shownTopic, kNoHelpTopic) << "not again in this run";
    }
    EXPECT_EQ(gui->markUnreadItem->desc.disabled, 0u);
    Restart();
    for (const auto& c : cases)
        EXPECT_EQ(gui->WasHelpTextShown(c.topic), c.afterRestart) << c.topic;
    EXPECT_EQ(gui->CountShownHelpTexts(1), 1u);
    gui->ShowHelpText(kHelpNewSequence, 1, 0, nullptr);
    EXPECT_EQ(gui->shownTopic, kHelpNewSequence) << "\"Remind Me Later\" shows it in the next run";
}

// Each case sets up one reason to refuse a request, then checks that neither the topic nor the
// pause state moved. The topic one past the last is kHelpTopics itself, 35, as topics count from
// 0.
TEST_F(HelpTextTest, ARequestIsDroppedWhileOffOverAnotherTopicOrAnOpenPageAboveTheLastTopicOrWhenFlagged) {
    const struct {
        const char* why;
        std::function<void()> setUp;
        uint32_t topic;
    } cases[] = {
        {"off", [this] { gui->SetHelpTextsOff(1); }, kHelpWelcome},
        {"another topic", [this] { gui->ShowHelpText(kHelpSequences, 1, 0, nullptr); }, kHelpWelcome},
        {"the pause menu", [this] { OpenPause(); }, kHelpWelcome},
        {"above 34", [] {}, kHelpTopics},
        {"seen", [this] { gui->helpSeen[kHelpWelcome] = 1; }, kHelpWelcome},
        {"shown", [this] { gui->helpShown[kHelpWelcome] = 1; }, kHelpWelcome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Restart();
        // The state outlives the rebuilt manager, and a dialog of the case before may have left it
        // paused.
        state.Resume();
        c.setUp();
        // Not always kNoHelpTopic: in the second case another topic is already shown and must
        // stay.
        const uint32_t before = gui->shownTopic;
        const uint32_t paused = state.IsPaused();
        gui->ShowHelpText(c.topic, 1, 0, nullptr);
        EXPECT_EQ(gui->shownTopic, before);
        EXPECT_EQ(state.IsPaused(), paused);
        gui->CloseMenu(0, 1);
        gui->shownTopic = kNoHelpTopic;
        // A topic that none of the cases touches, so whether it shows depends only on the help
        // texts being on.
        gui->ShowHelpText(kHelpWorkshop, 1, 0, nullptr);
        EXPECT_EQ(gui->shownTopic, std::strcmp(c.why, "off") == 0 ? kNoHelpTopic : kHelpWorkshop)
            << "nothing was queued, and a later request shows unless help texts are off";
        gui->CloseMenu(0, 1);
        gui->shownTopic = kNoHelpTopic;
        // The switch is stored in the file, so leaving it off would make the next case start with
        // help texts off.
        gui->SetHelpTextsOff(0);
    }
}

TEST_F(HelpTextTest, OffKeepsTheFlagsAndMarkAllUnreadStillWorksAndBothPersist) {
    ShowReady(kHelpWelcome);
    Choose(Button(1));
    OpenPause();
    gui->menu->ShowPage(kGuiPageHelpOptions);
    Frames(kFadeFrames);
    Choose(gui->helpToggleItem);
    EXPECT_EQ(gui->AreHelpTextsOff(), 1u);
    EXPECT_STREQ(gui->helpToggleItem->desc.text, "Help Texts Disabled");
    // The parameter is the value the next press will set, so it turns around with each press.
    EXPECT_EQ(gui->helpToggleItem->desc.event.parameter, 0u) << "pressed again it switches them on";
    EXPECT_EQ(gui->WasHelpTextShown(kHelpWelcome), 1u);
    Choose(gui->markUnreadItem);
    EXPECT_EQ(gui->CountShownHelpTexts(0), 0u);
    // With no topic marked there is nothing left to do for this entry. It is disabled while it has
    // the focus, which therefore has to go elsewhere.
    EXPECT_EQ(gui->markUnreadItem->desc.disabled, 1u);
    EXPECT_EQ(Focus(), "SE TT Hide All") << "keys drive: the focus goes to the toggle";
    gui->CloseMenu(0, 1);
    // Both changes were made through the menu, so finding them in a new manager shows that each
    // was saved without a further call.
    Restart();
    EXPECT_EQ(gui->AreHelpTextsOff(), 1u);
    EXPECT_EQ(gui->WasHelpTextShown(kHelpWelcome), 0u);
    EXPECT_STREQ(gui->helpToggleItem->desc.text, "Help Texts Disabled");
}

TEST_F(HelpTextTest, ADamagedFileIsReadAsFarAsItGoesAndKeptAsideBeforeTheNextSave) {
    const std::string path = HelpTextsFilePath();
    const uint8_t truncated[] = {1, 0, 0, 0, 1, 0, 0, 0, 35, 0};  // ends inside its head
    ASSERT_TRUE(SaveUserFile(path, truncated, sizeof truncated));
    Restart();
    // What comes before the cut is still used, so the switch is on, while no flag could be read.
    EXPECT_EQ(gui->AreHelpTextsOff(), 1u);
    EXPECT_EQ(gui->CountShownHelpTexts(0), 0u);
    // Any change that saves would do. The damaged bytes must be moved to ".bad" first, and then a
    // file of full size takes their place.
    gui->SetHelpTextsOff(0);
    std::vector<uint8_t> kept, saved;
    ASSERT_TRUE(OsReadFile(path + ".bad", kept));
    EXPECT_EQ(kept, std::vector<uint8_t>(truncated, truncated + sizeof truncated));
    ASSERT_TRUE(OsReadFile(path, saved));
    EXPECT_EQ(saved.size(), kHelpTextsFileBytes);
}

// Neither blocks the saves for ever: each is moved aside whole at the next one.
TEST_F(HelpTextTest, AFolderInTheFilesPlaceOrFlagsCutShortAreKeptAsideAtTheNextSave) {
    const std::string path = HelpTextsFilePath();
    std::vector<uint8_t> cut = HelpTextFlagBytes(HelpTextFlags{});
    // Leaves the whole head and 20 of the 35 flags, so the count promises more than the file
    // holds.
    cut.resize(kHelpTextsHeadBytes + 20);  // its count says 35 flags
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "flags cut short");
        // Frees the name for this round; otherwise the copy from the round before would hold it
        // and the new one could not be found there.
        OsDeleteTree(path + ".bad");
        if (folder)
            ASSERT_TRUE(OsCreateDirectories(path));
        else
            ASSERT_TRUE(SaveUserFile(path, cut.data(), cut.size()));
        // The file or folder is met when the new manager is built; the next line is the save that
        // has to move it aside.
        Restart();
        gui->SetHelpTextsOff(1);
        if (folder) {
            EXPECT_TRUE(OsDirectoryExists(path + ".bad"));
        } else {
            std::vector<uint8_t> kept;
            ASSERT_TRUE(OsReadFile(path + ".bad", kept));
            EXPECT_EQ(kept, cut);
        }
        std::vector<uint8_t> saved;
        ASSERT_TRUE(OsReadFile(path, saved));
        EXPECT_EQ(saved.size(), kHelpTextsFileBytes);
        OsDeleteTree(path);
    }
}

// --- the bot log

TEST_F(GuiManagerTest, TheLogKeepsTheNewestFiftyLinesOfNameColonText) {
    for (int32_t i = 1; i <= kMessageLogLines + 1; ++i)
        gui->AddLogMessage("Guide", "line " + std::to_string(i));
    ASSERT_EQ(gui->GetMessageLogCount(), kMessageLogLines);
    EXPECT_EQ(*gui->messageLog.Get<std::string>(0), "Guide: line 2");
    EXPECT_EQ(*gui->messageLog.Get<std::string>(kMessageLogLines - 1), "Guide: line 51");
}

TEST_F(GuiManagerTest, TheLogPageShowsTheNewestSixRowsAndScrollsUpToTheFirst) {
    const struct {
        int32_t lines;
        int32_t rows;
        int32_t firstShown;
        const char* firstText;
    } cases[] = {{0, 1, 0, "No entries available."}, {3, 3, 0, "G: 1"}, {20, 6, 14, "G: 1"}};
    // At most six rows are shown and the view starts at the end: with 20 lines the first shown is
    // 20 - 6 = 14. With none, a single row holds the notice, so the list is never without an item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        gui->ClearMessageLog();
        for (int32_t i = 1; i <= c.lines; ++i)
            gui->AddLogMessage("G", std::to_string(i));
        OpenPause();
        gui->menu->ShowPage(kGuiPageBotLog);
        // Called by hand because the page is opened directly here and not through the pause menu's
        // entry, which fills it as well.
        gui->ShowMessageLog();
        Frames(kFadeFrames);
        const CMenuPanel& list = *gui->botLogPanel;
        ASSERT_EQ(list.items->GetCount(), c.lines > 0 ? c.lines : 1);
        EXPECT_STREQ(list.items->Get<CMenuItem>(0)->desc.text, c.firstText);
        EXPECT_EQ(list.VisibleRows(), c.rows);
        EXPECT_EQ(list.scrollIndex, c.firstShown);
        // Each row is 120 units high, so six rows make 720. The Back panel's top edge then has to
        // meet the list's lower edge, whatever the number of rows.
        EXPECT_FLOAT_EQ(list.desc.size.y, 120.0f * float(c.rows));
        EXPECT_FLOAT_EQ(gui->botLogBackPanel->desc.position.y + gui->botLogBackPanel->desc.size.y / 2.0f,
                        list.desc.position.y - list.desc.size.y / 2.0f);
        // Every press must scroll by one, so 14 presses are just enough to reach the top from 14.
        for (int32_t i = 0; i < c.firstShown; ++i)
            Tap(kKeyUpArrow);
        EXPECT_EQ(list.scrollIndex, 0);
        Tap(kKeyDownArrow);
        EXPECT_EQ(list.scrollIndex, c.lines > 6 ? 1 : 0) << "down scrolls only while rows remain below";
        gui->CloseMenu(0, 1);
        Frames(kFadeFrames);
    }
}

TEST_F(GuiManagerTest, ALineOfTwoThousandCharactersIsShownAndKeptAsItsFirst1023) {
    gui->AddLogMessage("G", std::string(2000, 'x'));
    gui->ShowMessageLog();
    const std::string kept = *gui->messageLog.Get<std::string>(0);
    // The limit covers the whole line: "G: " takes three characters, and 1020 of the 2000 remain.
    EXPECT_EQ(kept.size(), kMessageLogLineLength);
    EXPECT_EQ(kept.substr(0, 3), "G: ");
    EXPECT_EQ(std::string(gui->botLogPanel->items->Get<CMenuItem>(0)->desc.text), kept);
}

TEST_F(GuiManagerTest, ShowBotLogOfThePauseMenuFillsTheLogPage) {
    RecordingPlaystate& play = MakePlay();
    // A play state is needed here: TestState adds only numbered entries, so the lookup by name
    // below would find no log entry.
    game->currentState = &play;
    gui->ClearMessageLog();
    gui->AddLogMessage("Guide", "Follow me.");
    OpenPause();
    CMenuItem* showLog = gui->menu->FindItemByName("ESC Bot Log");
    ASSERT_NE(showLog, nullptr);
    // One press has to do both things, open the log page and fill it; this test does not call
    // ShowMessageLog itself.
    Choose(showLog);
    Frames(kFadeFrames);
    EXPECT_EQ(TopPage(), kGuiPageBotLog);
    ASSERT_EQ(gui->botLogPanel->items->GetCount(), 1);
    EXPECT_STREQ(gui->botLogPanel->items->Get<CMenuItem>(0)->desc.text, "Guide: Follow me.");
    game->currentState = &state;
    gui->CloseMenu(0, 1);
}
