// The play state's pause-menu entries, leave questions, pause rule, player
// switch, chat keys and the state that follows a level.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "game/chat_box.h"
#include "game/input_actions.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/play_fixture.h"
#include "tests/support/walk_keys.h"

namespace {

constexpr uint8_t kKeyChatAll = 20;   // "T", the default of "Chat All"
constexpr uint8_t kKeyChatTeam = 22;  // "U", the default of "Chat Team"
constexpr uint8_t kKeyToggleChat = 15;

// Fixture for the menu tests: each gets its own GUI manager, while input exists only in tests that
// call StartInput.
class PlayMenuTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        gui = std::make_unique<CGuiManager>();
    }
    // The play state is dropped before the GUI and the input, so it never outlives what it may
    // use. The flags are reset because many tests set them on the shared game object.
    void TearDown() override {
        state.reset();
        gui.reset();
        if (input) {
            engine->input = nullptr;
            input.reset();
        }
        game->userSequence = 0;
        game->multiplayer = 0;
        PlayTest::TearDown();
    }

    // The game's input actions over scripted keys, as the engine's input.
    void StartInput() {
        input = std::make_unique<CInput>(keys);
        RegisterGameActions(*input, 16);
        input->LoadControls();
        // Lends the input to the engine; TearDown must clear this pointer before it frees the
        // input.
        engine->input = input.get();
    }
    // One engine poll with the key held or not.
    void Poll(uint8_t key = 0) {
        // Releasing everything first means that at most one key is down per poll. Calling Poll()
        // with no key gives a released frame, so that the next Poll with a key counts as a new
        // press.
        keys.ReleaseAllKeys();
        if (key)
            keys.SetKey(key, true);
        input->Update();
    }

    std::unique_ptr<CGuiManager> gui;
    // Must stay above the input, which reads from it: members are destroyed in reverse order.
    ScriptedInputDevice keys;
    std::unique_ptr<CInput> input;
};

// Restart needs a one-player level or modding mode, editing needs modding mode, and switching
// needs modding mode and more than one player. The bot log depends only on there being log lines.
// It is the level's player count that matters here, as no player objects are added.
TEST_F(PlayMenuTest, PauseMenuEntriesFollowPlayersModdingModeAndTheBotLog) {
    const struct {
        const char* what;
        int32_t levelPlayers;
        uint32_t modding;
        bool logLines;
        std::vector<std::string> entries;
    } cases[] = {
        {"one player", 1, 0, false, {"Restart Level"}},
        {"one player with bot lines", 1, 0, true, {"Restart Level", "Show Bot Log"}},
        {"two players", 2, 0, false, {}},
        {"two players with bot lines", 2, 0, true, {"Show Bot Log"}},
        {"modding, one player", 1, 1, false, {"Restart Level", "Edit Level"}},
        {"modding, two players", 2, 1, false, {"Restart Level", "Edit Level", "Switch Player"}},
        {"modding, four players, bot lines", 4, 1, true,
         {"Restart Level", "Edit Level", "Switch Player", "Show Bot Log"}},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakePlay(c.levelPlayers);
        game->userSequence = c.modding;
        // The log belongs to the GUI, which all rows share, so lines from an earlier row would add
        // a "Show Bot Log" entry to later ones.
        gui->ClearMessageLog();
        if (c.logLines)
            gui->AddLogMessage("guide", "Follow me.");
        CMenuPanel panel(MenuPanelDesc{}, nullptr);
        play.FillPauseMenu(&panel);
        std::vector<std::string> entries;
        for (int32_t i = 0; i < panel.items->GetCount(); ++i)
            entries.push_back(panel.items->Get<CMenuItem>(i)->desc.text);
        EXPECT_EQ(entries, c.entries) << c.what;
    }
}

// Modding mode, two players and one log line together bring out all four entries, so the expected
// table can be matched by index.
TEST_F(PlayMenuTest, PauseMenuEntriesCarryTheirActionsPagesAndNames) {
    RecordingPlaystate& play = MakePlay(2);
    game->userSequence = 1;
    gui->AddLogMessage("guide", "Follow me.");
    CMenuPanel panel(MenuPanelDesc{}, nullptr);
    play.FillPauseMenu(&panel);
    ASSERT_EQ(panel.items->GetCount(), 4);
    // Both page links carry a target page and a name and are remembered, while the two buttons
    // have none of these. Only the second entry, "Edit Level", closes the page.
    const struct {
        uint32_t kind;
        int32_t action;
        uint32_t parameter;
        uint32_t page;
        uint32_t closes;
        const char* name;
        uint32_t remember;
    } expected[] = {
        {kItemPageLink, 17, 11, 13, 0, "ESC Restart Level", 1},
        {kItemButton, 12, 0, 0, 1, "", 0},
        {kItemButton, 13, 0, 0, 0, "", 0},
        {kItemPageLink, 16, 0, 14, 0, "ESC Bot Log", 1},
    };
    for (int32_t i = 0; i < 4; ++i) {
        const MenuItemDesc& desc = panel.items->Get<CMenuItem>(i)->desc;
        EXPECT_EQ(desc.kind, expected[i].kind) << desc.text;
        EXPECT_EQ(desc.event.actionCode, expected[i].action) << desc.text;
        EXPECT_EQ(desc.event.parameter, expected[i].parameter) << desc.text;
        EXPECT_EQ(desc.targetPage, expected[i].page) << desc.text;
        EXPECT_EQ(desc.closesPage, expected[i].closes) << desc.text;
        EXPECT_STREQ(desc.name, expected[i].name) << desc.text;
        EXPECT_EQ(desc.remember, expected[i].remember) << desc.text;
    }
    char question[64] = {};
    // Ties the menu to the leave questions: the parameter 11 stored in the restart entry is the
    // code that GetLeaveWarning turns into its text.
    EXPECT_EQ(play.GetLeaveWarning(int32_t(expected[0].parameter), question, sizeof question, nullptr, nullptr), 1u);
    EXPECT_STREQ(question, "Restart Level?") << "the restart's parameter is its question";
}

TEST_F(PlayMenuTest, LeaveWarningsAskTheirQuestions) {
    RecordingPlaystate& play = MakePlay();
    // A null question marks a code that has none, including a negative one and the neighbours of
    // valid codes such as 12.
    const struct {
        int32_t code;
        const char* question;
    } cases[] = {
        {3, "Back to Main Menu?"},    {4, "Join Lobby?"},     {5, "Exit Kelto Pardovel?"},
        {10, "Load Last Checkpoint?"}, {11, "Restart Level?"}, {0, nullptr},
        {1, nullptr},                  {12, nullptr},          {-3, nullptr},
    };
    for (const auto& c : cases) {
        // The filler text shows that an unknown code leaves the buffer as it was, rather than
        // emptying it.
        char text[64] = "unchanged";
        EXPECT_EQ(play.GetLeaveWarning(c.code, text, sizeof text, nullptr, nullptr), c.question ? 1u : 0u) << c.code;
        EXPECT_STREQ(text, c.question ? c.question : "unchanged") << c.code;
        // A null buffer of size 0 is allowed and gives the same answer, so a caller can ask
        // whether there is a question without fetching it.
        EXPECT_EQ(play.GetLeaveWarning(c.code, nullptr, 0, nullptr, nullptr), c.question ? 1u : 0u) << c.code;
    }
    // Eight bytes hold seven characters and the terminator, hence "Exit Ke".
    char small[8] = {};
    EXPECT_EQ(play.GetLeaveWarning(5, small, sizeof small, nullptr, nullptr), 1u);
    EXPECT_STREQ(small, "Exit Ke") << "the question is cut to the buffer";
    char name[16] = {};
    play.GetStateName(name, sizeof name);
    EXPECT_STREQ(name, "Game");
}

TEST_F(PlayMenuTest, AScriptsNoPauseFlagKeepsTheLevelRunning) {
    RecordingPlaystate& play = MakePlay();
    play.hud.noPause = 1;
    play.Pause();
    EXPECT_EQ(play.IsPaused(), 0u);
    CMenuPanel panel(MenuPanelDesc{}, nullptr);
    play.FillPauseMenu(&panel);
    EXPECT_EQ(panel.items->GetCount(), 1) << "the menu can still be filled";
    // Clearing the flag does not bring back the refused pause; Pause has to be called again.
    play.hud.noPause = 0;
    play.Pause();
    EXPECT_EQ(play.IsPaused(), 1u);
    play.Resume();
    EXPECT_EQ(play.IsPaused(), 0u);
}

// The rows fix the order of precedence. The return option wins over an editor test, and an editor
// test wins over a level won in modding mode. Multiplayer goes to the level end even when won.
// Only a win outside all of these leads to the next level.
TEST_F(PlayMenuTest, LeavingChoosesTheNextState) {
    const struct {
        const char* what;
        uint8_t returnOption;
        uint32_t multiplayer;
        uint32_t testPlay;
        uint8_t won;
        uint32_t modding;
        int32_t next;
    } cases[] = {
        {"won", 0, 0, 0, 1, 0, kStateMenuNextLevel},
        {"lost", 0, 0, 0, 0, 0, kStateMenuLevelList},
        {"won in modding mode", 0, 0, 0, 1, 1, kStateMenuLevelList},
        {"editor test", 0, 0, 1, 1, 1, kStateEditor},
        {"return option", 1, 0, 1, 0, 0, kStateMenuLevelEnd},
        {"multiplayer", 0, 1, 0, 1, 0, kStateMenuLevelEnd},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakePlay();
        std::snprintf(play.levelName, sizeof play.levelName, "%s", "Lesson 4");
        play.levelHeader.levelEndScreen = c.returnOption;
        game->multiplayer = c.multiplayer;
        game->testPlay = c.testPlay;
        game->testPlayOption = 7;
        game->userSequence = c.modding;
        players->localRecord->won = c.won;
        // Each row starts from an empty request, with the music flag set on purpose so that its
        // clearing can be seen.
        game->stateRequest = CStateRequest{};
        game->stateRequest.nextState = kStateNone;
        game->stateRequest.musicFlag = 1;
        play.LeaveLevel();
        const CStateRequest& request = game->stateRequest;
        EXPECT_EQ(request.nextState, c.next) << c.what;
        // The level name is passed on only to the editor. The test-play values are copied whatever
        // the next state is, as the "return option" row shows, and the 7 is dropped when no test
        // play is on.
        EXPECT_STREQ(request.levelName, c.next == kStateEditor ? "Lesson 4" : "") << c.what;
        EXPECT_EQ(request.testPlay, c.testPlay) << c.what;
        EXPECT_EQ(request.testPlayOption, c.testPlay ? 7u : 0u) << c.what;
        EXPECT_EQ(request.musicFlag, c.modding) << c.what << ": the music flag stays only in modding mode";
    }
    // This fixture's TearDown does not reset these two, so the test does it itself.
    game->testPlay = 0;
    game->testPlayOption = 0;
}

TEST_F(PlayMenuTest, LeavingLowersTheMusicUnlessTheMenuSongPlays) {
    SoundProbe sound;
    RecordingPlaystate& play = MakePlay();
    sound.manager->music.currentSong = 4;
    play.LeaveLevel();
    EXPECT_FLOAT_EQ(sound.manager->musicFadeTarget, 0.725f);
    // Puts the target back to full. Without this the 0.725 from the first leave would remain, and
    // the second check could not tell whether song 1 was spared.
    sound.manager->SetMusicFade(1.0f);
    sound.manager->music.currentSong = 1;
    play.LeaveLevel();
    EXPECT_FLOAT_EQ(sound.manager->musicFadeTarget, 1.0f);
}

// The search goes up from the local id, wraps at the level's player count and skips ids without a
// player object. With players 0, 2 and 3 it passes 1 and takes 2. With none at all it goes from 1
// through 2 and 0 back to 1 and changes nothing. In the last row id 1 has a player but lies
// outside a one-player level.
TEST_F(PlayMenuTest, SwitchPlayerTakesTheNextPlayerAndEndsAfterOneRound) {
    const struct {
        const char* what;
        int32_t levelPlayers;
        std::vector<uint32_t> playerIds;  // players of the play state; records exist for all
        uint32_t localBefore;
        uint32_t localAfter;
    } cases[] = {
        {"the next id", 3, {0, 1, 2}, 0, 1},
        {"around the end", 3, {0, 1, 2}, 2, 0},
        {"past an id without a player", 4, {0, 2, 3}, 0, 2},
        {"only the local player", 2, {0}, 0, 0},
        {"no player at all", 3, {}, 1, 1},
        {"one player in the level", 1, {0, 1}, 0, 0},
    };
    for (const auto& c : cases) {
        MakePlay(c.levelPlayers);
        // The list holds plain pointers, so the records are deleted before RemoveAll forgets them.
        for (int32_t i = 0; i < players->others.GetCount(); ++i)
            delete players->others.Get<CPlayerRecord>(i);
        players->others.RemoveAll();
        for (uint32_t id = 0; id < 4; ++id) {
            auto* record = new CPlayerRecord();
            record->playerId = id;
            players->others.Add(record);
        }
        // The old local record gets an id outside 0 to 3, so that MakeLocal can match only one of
        // the four new records.
        players->localRecord->playerId = 99;
        players->MakeLocal(int32_t(c.localBefore));
        for (uint32_t id : c.playerIds)
            Play().players.Add(new CPlayer(id, "player" + std::to_string(id + 1)));
        Play().SwitchPlayer();
        EXPECT_EQ(players->localRecord->playerId, c.localAfter) << c.what;
    }
}

TEST_F(PlayMenuTest, SwitchPlayerMovesAFollowingCameraToTheNewUnit) {
    CCamera& camera = StartRenderer();
    RecordingPlaystate& play = MakePlay(2);
    AddPlayer(0);
    CPlayer& second = AddPlayer(1);
    AddUnit(0, Vec3{5.0f, 5.0f, 0.0f});
    AddUnit(1, Vec3{300.0f, -40.0f, 0.0f});
    play.cameraMode = kCameraFollowLocal;
    play.cameraHeight = -640.0f;
    // The camera starts at the first unit with some speed left, so the checks below fail unless
    // the switch resets both.
    camera.previousEye = {5.0f, 5.0f, -640.0f};
    camera.speed = 7.5f;
    play.SwitchPlayer();
    EXPECT_EQ(players->localRecord->playerId, 1u);
    EXPECT_EQ(camera.eye.x, 300.0f);
    EXPECT_EQ(camera.eye.y, -40.0f);
    EXPECT_EQ(camera.eye.z, -640.0f);
    // With the previous eye equal to the new one and the speed at 0, the camera jumps to the unit
    // instead of gliding over from the old one.
    EXPECT_EQ(camera.previousEye.x, camera.eye.x);
    EXPECT_EQ(camera.previousEye.y, camera.eye.y);
    EXPECT_EQ(camera.previousEye.z, camera.eye.z);
    EXPECT_EQ(camera.speed, 0.0f);
    EXPECT_EQ(play.cameraTargetName, second.scriptName);
}

TEST_F(PlayMenuTest, ChatKeysWorkOnlyInARunningMultiplayerGame) {
    StartInput();
    RecordingPlaystate& play = MakePlay(2);
    play.chatBox = new CChatBox();
    CChatBox& chat = *play.chatBox;

    // A fresh press of the chat key in either state must do nothing; a game has to be running, not
    // just a lobby joined.
    for (int32_t lobby : {kLobbyNone, kLobbyJoined}) {
        NetInterfaceProbe::LobbyState(Online()) = lobby;
        Poll();
        Poll(kKeyChatAll);
        play.HandleChatKeys();
        EXPECT_EQ(chat.IsOpen(), 0u) << "lobby state " << lobby;
    }

    NetInterfaceProbe::LobbyState(Online()) = kLobbyGameRunning;
    gui->menu->ShowPage(kGuiPagePause);
    Poll();
    Poll(kKeyChatAll);
    play.HandleChatKeys();
    EXPECT_EQ(chat.IsOpen(), 0u) << "not while the pause menu is open";
    // Closed again because the open menu alone would block every chat key below.
    gui->CloseMenu(0, 1);

    Poll();
    Poll(kKeyChatTeam);
    play.HandleChatKeys();
    EXPECT_EQ(chat.IsOpen(), 1u);
    EXPECT_EQ(chat.mode, uint32_t(kChatModeTeam));
    // The team key is still down and the line stays open for the next step. Poll then swaps it for
    // the toggle key in one go, so the toggle counts as a new press without an empty poll between.
    Poll(kKeyChatTeam);
    play.HandleChatKeys();
    Poll(kKeyToggleChat);
    play.HandleChatKeys();
    EXPECT_EQ(chat.IsOpen(), 0u) << "the toggle closes the line without sending";

    Poll();
    Poll(kKeyChatAll);
    play.HandleChatKeys();
    EXPECT_EQ(chat.IsOpen(), 1u);
    EXPECT_EQ(chat.mode, uint32_t(kChatModeAll));
    Poll(kKeyEnter);
    play.HandleChatKeys();
    EXPECT_EQ(chat.IsOpen(), 0u) << "Return sends the line";
    // The play state lives on until TearDown, so its pointer is cleared as soon as the box is
    // freed.
    delete play.chatBox;
    play.chatBox = nullptr;
}

}  // namespace
