// The leaderboard page of the real game in a real window over the local
// store, logged on to a lobby service of the test's own: the board file of
// "Outer Reach/Mission 3" holds two equal times, the earlier upload's first;
// the page downloads it from the store folder and names both owners. Read
// back and saved as "leaderboard_local.png".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/local/local_boards.h"
#include "platform/store/local_profile.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kBoardWidth = 640;
constexpr uint32_t kBoardHeight = 360;
// Counted in passes of the game loop, not in time: the menu gets this many before the test touches
// its fields.
constexpr int32_t kBoardStartPasses = 120;
constexpr int32_t kBoardFadePasses = 40;
constexpr double kBoardServiceSeconds = 20;
// 32433 ms is 32 s and 433 ms, so both rows must read "00:32.433".
constexpr int32_t kEqualTime = 32433;  // milliseconds: 00:32.433

}  // namespace

TEST(LeaderboardLocalWindow, ThePageShowsTheStoreFoldersBoardWithItsOwnersNamed) {
    TempDir storeHome;
    // Set before the service, the profile and the board file are used, so that they work under the
    // temporary folder. Locals are destroyed in reverse order, so the service goes before the
    // folder it was given.
    ScopedEnv data("XDG_DATA_HOME", storeHome.path());
    LobbyServiceRun service(storeHome.path(), 30);
    ASSERT_TRUE(service.Ready());
    ScopedEnv port("KELTO_LOBBY_PORT", std::to_string(service.port));
    ScopedEnv profile("KELTO_STORE_PROFILE", "b");
    StoreLocalProfile own;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("b", own, error)) << error;

    LocalBoardFile board;
    // Joins the collection and the level selected in the menu further down; change them together,
    // or the page asks for another board.
    board.name = "Outer Reach - Mission 3";
    board.sort = StoreLeaderboardSort::Ascending;
    board.display = StoreLeaderboardDisplay::Milliseconds;
    // b is pushed first but has order 2, while a has order 1 and the higher user id. The expected
    // "a" before "b" therefore follows neither the order of pushing nor ascending ids.
    board.entries.push_back({own.userId, kEqualTime, 2, "b"});
    board.entries.push_back({own.userId + 1, kEqualTime, 1, "a"});  // uploaded first
    // One past the highest order used above, 2.
    board.nextOrder = 3;
    const std::string text = FormatLocalBoard(board);
    const std::string boards = storeHome / "kelto-store/boards";
    ASSERT_TRUE(OsCreateDirectories(boards));
    ASSERT_EQ(OsSaveFile(boards + "/" + LocalBoardFileName(board.name, 0), text.data(), text.size()),
              OsSaveResult::Written);

    CNetInterface net;
    net.StartupNetwork(false);
    ASSERT_EQ(net.GetOnlineState(), kOnlineLoggedOn);
    g_NetInterface = &net;
    GameWindow window(kBoardWidth, kBoardHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    std::vector<uint32_t> shown;
    std::vector<std::string> rows;
    bool downloaded = false;
    // Without a main menu `shown` stays empty, and the size check after the window has closed
    // reports it.
    if (g_MainMenu) {
        window.Run(kBoardStartPasses);
        // What the sequence page's "Leaderboard" does for "Mission 3" of "Outer Reach".
        for (int32_t i = 0; i < g_MainMenu->builtInList.GetCount(); ++i)
            if (g_MainMenu->builtInList.Get<CLevelCollection>(i)->GetDisplayName() == "Outer Reach")
                g_MainMenu->selectedSequence = g_MainMenu->builtInList.Get<CLevelCollection>(i);
        ASSERT_TRUE(g_MainMenu->selectedSequence);
        std::snprintf(g_MainMenu->selectedLevelName, sizeof g_MainMenu->selectedLevelName, "Mission 3");
        g_MainMenu->boardScoreType = kBoardTime;  // the level counts time
        g_MainMenu->rootMenu->ShowPage(kPageLeaderboard);
        // Comes before the wait, which takes pending ids that are all zero as finished.
        g_MainMenu->RequestLeaderboards();
        downloaded = WaitFor(
            [&] {
                // Each poll runs one pass, so the game keeps going while the test waits; a single
                // nonzero id means a download is still pending.
                window.Run(1);
                for (uint32_t id : g_MainMenu->pageBoardPending)
                    if (id != 0)
                        return false;
                return true;
            },
            kBoardServiceSeconds);
        window.Run(kBoardFadePasses);
        shown = window.Read();
        rows = PanelTexts(g_MainMenu->leaderboardList);
    }
    window.Close();
    // The global points at the local `net`, so it is cleared before the network shuts down.
    g_NetInterface = nullptr;
    net.ShutdownNetwork();

    ASSERT_EQ(shown.size(), size_t(kBoardWidth) * kBoardHeight) << "the main menu runs";
    EXPECT_TRUE(window.Save("leaderboard_local.png", shown));
    EXPECT_TRUE(downloaded);
    // Guards the slice below, which takes two rows of three texts: place, name and time.
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 6),
              (std::vector<std::string>{"1.", "a", "00:32.433", "2.", "b", "00:32.433"}));
}
