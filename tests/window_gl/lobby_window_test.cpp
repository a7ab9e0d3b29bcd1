// The lobby page of a hosted game in a real window, over a lobby service of
// the test's own: "Skirmish" hosted with two teams of two, score limit 25 and
// time limit 05:00, the host in the first slot, the open ones grey, the
// settings, "Leave", "Invite", "Start" and a chat line; read back and saved
// as "lobby.png".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_event.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;      // the fade-in is over
constexpr int32_t kFadePasses = 40;
constexpr double kServiceSeconds = 20;  // every answer of the service comes within this

void Post(int32_t code, uint32_t parameter = 0, uint32_t second = 0) {
    MenuEvent event;
    event.actionCode = code;
    event.parameter = parameter;
    event.words[kEventSecondWord] = second;
    g_MainMenu->HandleMenuEvent(event);
}

}  // namespace

TEST(LobbyWindow, AHostedSkirmishWithItsSlotsSettingsButtonsAndChat) {
    TempDir serviceHome;
    LobbyServiceRun service(serviceHome.path(), 30);
    ASSERT_TRUE(service.Ready());
    ScopedEnv port("KELTO_LOBBY_PORT", std::to_string(service.port));
    ScopedEnv profile("KELTO_STORE_PROFILE", "ida");

    // The online object as the program makes it, logged on to the service.
    CNetInterface net;
    net.StartupNetwork(false);
    ASSERT_EQ(net.GetOnlineState(), kOnlineLoggedOn);
    g_NetInterface = &net;
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    std::vector<uint32_t> browser, beforeChat, lobby;
    std::vector<std::string> players, settings, buttons;
    std::string chat;
    bool joined = false;
    if (g_MainMenu) {
        window.Run(kPasses);
        // "Multiplayer", the "Skirmish" tile, the host settings, "Host".
        g_MainMenu->rootMenu->ShowPage(kPageMultiplayer);
        Post(27);
        window.Run(kFadePasses);
        browser = window.Read();
        int32_t skirmish = -1;
        for (int32_t i = 0; i < g_MainMenu->activeList->GetCount(); ++i)
            if (g_MainMenu->activeList->Get<CLevelCollection>(i)->GetDisplayName() == "Skirmish")
                skirmish = i;
        ASSERT_GE(skirmish, 0);
        Post(46, uint32_t(skirmish));
        Post(43, 4);  // two teams
        Post(45, 4);
        Post(48, 1, 7);  // score limit 10 to 20, then 25
        for (int32_t i = 0; i < 5; ++i)
            Post(48, 1, 8);
        for (int32_t i = 0; i < 5; ++i)
            Post(49, 1, 1);  // 05:00
        Post(28);
        joined = WaitFor(
            [&] {
                window.Run(1);
                const CMenuPage* top = g_MainMenu->rootMenu->GetTopPage();
                return top && top->desc.id == 4 && PanelTexts(g_MainMenu->playerList).size() > 1 &&
                       PanelTexts(g_MainMenu->playerList)[1] == "[1] ida";
            },
            kServiceSeconds);
        window.Run(kFadePasses);
        beforeChat = window.Read();
        std::snprintf(g_MainMenu->chatInput, sizeof g_MainMenu->chatInput, "%s", "gl hf");
        Post(35, 1);
        WaitFor(
            [&] {
                window.Run(1);
                return std::strstr(g_MainMenu->lobbySecondLine->desc.text, "ida: gl hf") != nullptr;
            },
            kServiceSeconds);
        window.Run(kFadePasses);
        lobby = window.Read();
        players = PanelTexts(g_MainMenu->playerList);
        settings = PanelTexts(g_MainMenu->lobbySettings);
        buttons = PanelTexts(g_MainMenu->lobbyActions);
        chat = g_MainMenu->lobbySecondLine->desc.text;
    }
    window.Close();
    g_NetInterface = nullptr;
    net.ShutdownNetwork();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(lobby.size(), pixels) << "the main menu runs";
    EXPECT_TRUE(window.Save("lobby.png", lobby));
    EXPECT_TRUE(joined) << "the lobby was made and its page shown";
    ASSERT_GE(players.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(players.begin(), players.begin() + 5),
              (std::vector<std::string>{"ida's Lobby", "[1] ida", "[1] Open Slot", "[2] Open Slot", "[2] Open Slot"}));
    EXPECT_EQ(settings, (std::vector<std::string>{"Game Mode: Score", "Team Setting: 2 Teams", "Players: 4",
                                                  "Score Limit: 25", "Time Limit: 05:00"}));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Leave", "Invite", "Start"}));
    // The newest line at the bottom of the chat: line breaks stand before it.
    EXPECT_EQ(chat.substr(chat.rfind('\n') + 1), "ida: gl hf") << chat;
    EXPECT_EQ(chat.find_first_not_of('\n'), chat.rfind('\n') + 1) << chat;
    // And there it is drawn: the chat box's lowest fifth changed, its top half did not.
    const int32_t low = CountChangedPixels(beforeChat, lobby, kWidth, 330, 205, 525, 228);
    const int32_t high = CountChangedPixels(beforeChat, lobby, kWidth, 330, 115, 525, 175);
    EXPECT_GT(low, 30);
    EXPECT_LT(high * 4, low);
    // The page differs from the browser over most of its width: slots on the left, chat on the right.
    EXPECT_GT(CountChangedPixels(browser, lobby, kWidth, 0, kHeight / 4, kWidth / 2, kHeight * 3 / 4),
              int32_t(pixels / 50));
    EXPECT_GT(CountChangedPixels(browser, lobby, kWidth, kWidth / 2, kHeight / 4, kWidth, kHeight * 3 / 4),
              int32_t(pixels / 100));
}
