// The level page's short board and the leaderboard page over boards of the
// offline store, downloaded through the online object's net tasks, and over
// the game's lists of the last score upload.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/menus/gui_fixture.h"
#include "tests/menus/board_fixture.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

// FillLocal numbers the other players from 500 and FillBoard from 1000, so no other entry can pass
// for the local user's.
constexpr uint64_t kSelf = 1;
// Compared with memcmp, so the menu has to set exactly these four floats; a nearly equal colour
// fails.
constexpr float kOwnColour[4] = {1.0f, 0.823f, 0.337f, 1.0f};

// Scores reach the menu in two ways. FillBoard puts them into the offline store, from where a
// request followed by Answer downloads them. FillLocal writes straight into the game's own lists,
// which need no network. Both end in the panels that Texts reads back.
class LeaderboardTest : public GuiTest {
protected:
    // The network is started and published in g_NetInterface before the menu is built. The
    // selected sequence and level name are what the requested board is named after: "Basics -
    // Lesson 1".
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        online.SetGame(&onlineGame);
        online.StartupNetwork(false);
        g_NetInterface = &online;
        menu = std::make_unique<CMainMenu>("", kPageMain);
        game->currentState = menu.get();
        basics = MakeBuiltInSequence("Basics", {"Lesson 1"});
        menu->builtInList.Add(basics);
        menu->selectedSequence = basics;
        std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "Lesson 1");
        header.gameMode = kBoardPoints;
        scoreLists.Install(*game);
    }
    // The lists hold bare pointers, so the entries are deleted while the lists can still be
    // walked, and only then are the lists released. g_FirstStart and g_NetInterface are global and
    // would otherwise carry over into the next test.
    void TearDown() override {
        menu.reset();
        for (auto& group : game->recordLists)
            for (NX_CPtrArray* list : group)
                for (int32_t i = 0; i < list->GetCount(); ++i)
                    delete list->Get<LeaderboardEntry>(i);
        scoreLists.Release(*game);
        game->leaderboardView = 0;
        game->userSequence = 0;
        g_NetInterface = nullptr;
        online.SetGame(nullptr);
        g_FirstStart = 1;
        GuiTest::TearDown();
    }

    // The level's board with players scoring 1000, 990, ...; the local user is the one at index own.
    void FillBoard(int32_t players, int32_t own) {
        // The uploads below go to board id 1, so the board has to be found first, in a world that
        // holds no other. One network pass is enough for this task.
        NetBoardFind find{};
        std::snprintf(find.name, sizeof find.name, "Basics - Lesson 1");
        online.StartNetTask(kNetTaskFindBoard, &find, sizeof find);
        online.UpdateNetwork(false);
        for (int32_t i = 0; i < players; ++i) {
            // The fixture's own store uploads at index own, a store of its own for each other
            // player. With own at -1 no index matches and the local user stays without a score.
            OfflineStore* player = &store;
            if (i != own) {
                others.push_back(std::make_unique<OfflineStore>(world, 1000 + uint64_t(i), "p" + std::to_string(i)));
                player = others.back().get();
                player->Start();
            }
            // Ten points apart keeps the ranks free of ties: index 2 scores 980 and comes third.
            player->UploadLeaderboardScore(1, StoreScoreUpload::KeepBest, 1000 - 10 * i);
        }
    }
    // Two passes answer both calls of every download; then the menu polls.
    void Answer() {
        online.UpdateNetwork(false);
        online.UpdateNetwork(false);
        menu->PollNetTasks();
    }
    // n entries of the game's list of a view; the user's at index own (-1 none).
    void FillLocal(int32_t view, int32_t n, int32_t own) {
        for (int32_t i = 0; i < n; ++i) {
            // Nothing here frees the entry. It stays in the list until TearDown, or a test that
            // empties the list, deletes it.
            auto* entry = new LeaderboardEntry{};
            entry->userId = i == own ? kSelf : 500 + uint64_t(i);
            std::snprintf(entry->name, sizeof entry->name, "p%d", int(i));
            entry->globalRank = i + 1;
            entry->score = 1000 - i;
            // The first index is 1 to match the tests' ShowLeaderboardPage(1, 1), which shows
            // these lists and not the downloaded ones.
            game->recordLists[1][view]->Add(entry);
        }
    }
    // A missing panel gives no texts rather than a crash, so a comparison fails with readable
    // output. In the page's list the cells come row by row, as rank, name and score.
    std::vector<std::string> Texts(const CMenuPanel* panel) {
        std::vector<std::string> texts;
        for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
            texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // One slot per view; zero means that nothing was asked for that view.
    uint32_t Requests() {
        uint32_t n = 0;
        for (uint32_t id : menu->shortBoardIds)
            n += id != 0 ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the world outlives each store built on it, and
    // the store and clock outlive the online object that points at them.
    OfflineStoreWorld world;
    OfflineStore store{world, kSelf, "self"};
    FakeOnlineGame onlineGame;
    OsManualClock netClock;
    CNetInterface online{&store, &netClock, false};
    std::vector<std::unique_ptr<OfflineStore>> others;
    std::unique_ptr<CMainMenu> menu;
    CLevelCollection* basics = nullptr;  // the menu's
    LevelHeader header{};
    ShellScoreLists scoreLists;
};

// The user at index 2 has 980 points and is third of 12, so row 2 must be the marked one. The
// three panels are columns: ranks, names and scores.
TEST_F(LeaderboardTest, TheShortBoardDownloadsSevenRowsPerViewAndMarksTheOwnRow) {
    FillBoard(12, 2);
    menu->RequestLevelLeaderboard(&header);
    EXPECT_EQ(Requests(), 4u);
    EXPECT_STREQ(menu->boardName, "Basics - Lesson 1");
    EXPECT_EQ(Texts(menu->boardPanels[0]), std::vector<std::string>{"Downloading leaderboard..."});
    Answer();
    for (uint32_t id : menu->shortBoardPending)
        EXPECT_EQ(id, 0u);
    ASSERT_EQ(menu->boardDownloaded, 1u);
    // "Friends Relative": the user third, so the rows start at the top.
    EXPECT_EQ(Texts(menu->boardPanels[0]), (std::vector<std::string>{"1.", "2.", "3.", "4.", "5.", "6.", "7."}));
    EXPECT_EQ(Texts(menu->boardPanels[1])[2], "self");
    EXPECT_EQ(Texts(menu->boardPanels[2])[0], "1.000");
    EXPECT_EQ(menu->ownRow, 2);
    const CMenuItem* own = menu->boardPanels[1]->items->Get<CMenuItem>(2);
    const CMenuItem* other = menu->boardPanels[1]->items->Get<CMenuItem>(3);
    EXPECT_EQ(0, std::memcmp(own->desc.style.textColour, kOwnColour, sizeof kOwnColour));
    // Green alone tells the two colours apart: 1.0 for other players against 0.823 for the user.
    EXPECT_FLOAT_EQ(other->desc.style.textColour[1], 1.0f);

    // The same level again asks nothing new.
    const uint32_t first = menu->shortBoardIds[0];
    menu->RequestLevelLeaderboard(&header);
    EXPECT_EQ(menu->shortBoardIds[0], first);
    EXPECT_EQ(menu->shortBoardPending[0], 0u);
    EXPECT_EQ(menu->boardDownloaded, 1u);
}

TEST_F(LeaderboardTest, NoBoardIsAskedForInModdingOrForALevelWithoutScoresAndOfflineForgetsTheName) {
    struct Case {
        const char* what;
        uint32_t modding;
        int32_t gameMode;
        bool offline;
    };
    // The offline case has to stay last: it shuts the network down and nothing starts it again for
    // a later case.
    const Case cases[] = {
        {"modding", 1, kBoardPoints, false},
        {"no board", 0, kBoardNone, false},
        {"offline", 0, kBoardPoints, true},
    };
    for (const Case& c : cases) {
        // A known name and emptied id slots make visible what this one call changes, whatever the
        // case before it left behind.
        std::snprintf(menu->boardName, sizeof menu->boardName, "kept");
        std::memset(menu->shortBoardIds, 0, sizeof menu->shortBoardIds);
        game->userSequence = c.modding;
        header.gameMode = c.gameMode;
        if (c.offline)
            online.ShutdownNetwork();
        menu->RequestLevelLeaderboard(&header);
        EXPECT_EQ(Requests(), 0u) << c.what;
        EXPECT_STREQ(menu->boardName, c.offline ? "" : "kept") << c.what;
        if (!c.modding) {
            EXPECT_EQ(Texts(menu->boardPanels[0]), std::vector<std::string>{"No leaderboard available"}) << c.what;
        }
    }
}

// View 2 is asked for but has no rows, so the menu moves on to view 3. There p0 leads with 1000
// points, and with no entry of the user no row is marked.
TEST_F(LeaderboardTest, TheDownloadedBoardStartsAtAViewThatHasEntries) {
    // The user has no score: the range around the user is empty.
    FillBoard(3, -1);
    game->leaderboardView = 2;
    menu->RequestLevelLeaderboard(&header);
    Answer();
    EXPECT_EQ(game->leaderboardView, 3) << "Global Relative is empty without the user's score";
    EXPECT_EQ(Texts(menu->boardPanels[1])[0], "p0");
    EXPECT_EQ(menu->ownRow, -1);
}

// Of the 60 entries 50 are shown, at three cells each: 150 items. With entries in view 3 alone the
// view button is disabled, so the focus goes to "LB Back".
TEST_F(LeaderboardTest, ThePageShowsTheLocalListsWithTheViewsThatHaveEntries) {
    CMenuPage* page = menu->rootMenu->FindPage(kPageLeaderboard);
    FillLocal(3, 60, -1);
    game->leaderboardView = 3;
    menu->ShowLeaderboardPage(1, 1);
    EXPECT_EQ(menu->leaderboardList->items->GetCount(), 150) << "never more than 50 entries";
    EXPECT_EQ(menu->leaderboardView->desc.disabled, 1u) << "one view with entries";
    EXPECT_STREQ(page->desc.firstFocusName, "LB Back");
    EXPECT_STREQ(menu->leaderboardView->desc.text, "Global Top");
    EXPECT_EQ(menu->leaderboardBack->desc.targetPage, kPageLevelEnd);
    menu->CycleLeaderboardView(1);
    EXPECT_EQ(game->leaderboardView, 3) << "no other view to go to";

    // With a second view the page offers "View", and a relative view shows the user's row sixth.
    struct Case {
        int32_t own;
        int32_t firstRow;
    };
    // The first visible row is the user's index less five, but not below zero: 20 gives 15, while
    // 3 gives 0. Without the user the list starts at the top.
    for (const Case c : {Case{3, 0}, Case{20, 15}, Case{-1, 0}}) {
        // RemoveAll has to follow the deletes, or the list would keep dangling pointers that
        // TearDown deletes a second time.
        for (int32_t i = 0; i < game->recordLists[1][2]->GetCount(); ++i)
            delete game->recordLists[1][2]->Get<LeaderboardEntry>(i);
        game->recordLists[1][2]->RemoveAll();
        FillLocal(2, 30, c.own);
        game->leaderboardView = 3;
        menu->ShowLeaderboardPage(1, 1);
        EXPECT_EQ(menu->leaderboardView->desc.disabled, 0u);
        EXPECT_STREQ(page->desc.firstFocusName, "LB View");
        // Only views 2 and 3 have entries, so stepping on from 3 must pass over the empty ones and
        // arrive at 2.
        menu->CycleLeaderboardView(1);
        EXPECT_EQ(game->leaderboardView, 2) << c.own;
        EXPECT_STREQ(menu->leaderboardView->desc.text, "Global Relative");
        EXPECT_EQ(menu->leaderboardList->scrollIndex, c.firstRow) << c.own;
        if (c.own >= 0) {
            // Three cells to a row with the name second: for index 20 that is item 61.
            const CMenuItem* name = menu->leaderboardList->items->Get<CMenuItem>(c.own * 3 + 1);
            EXPECT_EQ(0, std::memcmp(name->desc.style.textColour, kOwnColour, sizeof kOwnColour));
        }
    }
}

// With 60 players on the board, both the top view and the one around the user are cut to 50. The
// tests that change the view put it back to 0 in TearDown, so the page opens on Friends Relative.
TEST_F(LeaderboardTest, ThePageDownloadsFiftyRowsAndShowsThemOnceTheTasksEnd) {
    FillBoard(60, 30);
    CMenuItem* leaderboard = menu->rootMenu->FindItemByName("LB Back");
    ASSERT_TRUE(leaderboard);
    menu->RequestLeaderboards();
    EXPECT_EQ(Texts(menu->leaderboardList), std::vector<std::string>{"Downloading leaderboard..."});
    EXPECT_EQ(menu->leaderboardView->desc.disabled, 1u);
    EXPECT_EQ(menu->leaderboardBack->desc.targetPage, kPageLevelList);
    Answer();
    for (uint32_t id : menu->pageBoardPending)
        EXPECT_EQ(id, 0u) << "an ended task's slot is emptied";
    EXPECT_EQ(menu->leaderboardView->desc.disabled, 0u);
    EXPECT_EQ(menu->CountLeaderboardEntries(3, 0), 50);
    // The user is at index 25 of these rows, and five rows are kept above: 25 - 5 = 20.
    EXPECT_EQ(menu->CountLeaderboardEntries(0, 0), 50);
    // Friends Relative: the user at index 25 of the 50 around it.
    EXPECT_EQ(menu->leaderboardList->scrollIndex, 20);
    const std::vector<std::string> shown = Texts(menu->leaderboardList);
    EXPECT_EQ(shown.size(), 150u);
    // Polled no more: the page is not rebuilt by a later poll.
    menu->leaderboardList->scrollIndex = 0;
    // The scroll position set to 0 serves as a marker, since a rebuild would move it back to 20.
    menu->PollNetTasks();
    EXPECT_EQ(menu->leaderboardList->scrollIndex, 0);
}

TEST_F(LeaderboardTest, APlayersNameIsShownAsItIs) {
    FillLocal(1, 2, -1);
    FillLocal(3, 2, -1);
    // The doubled signs make snprintf store the name as %s%d%n. If the page used a name as a
    // format string, those would be read as conversions instead of being shown.
    std::snprintf(game->recordLists[1][1]->Get<LeaderboardEntry>(0)->name, 256, "%%s%%d%%n");
    game->leaderboardView = 1;
    menu->ShowLeaderboardPage(1, 1);
    EXPECT_EQ(Texts(menu->leaderboardList)[1], "%s%d%n");
}

TEST_F(LeaderboardTest, ThePageTracesEachRowItShows) {
    TempDir dir;
    game->menuTrace = CMenuTrace::Open(dir / "trace.txt");
    ASSERT_TRUE(game->menuTrace);
    FillLocal(3, 3, 1);
    std::snprintf(game->recordLists[1][3]->Get<LeaderboardEntry>(2)->name, 256, "two words");
    game->leaderboardView = 3;
    menu->ShowLeaderboardPage(1, 1);
    // Deleting the trace before reading makes sure that its lines are in the file, and clearing
    // the pointer keeps the game from using it afterwards.
    delete game->menuTrace;
    game->menuTrace = nullptr;
    std::vector<std::string> rows;
    std::ifstream in(dir / "trace.txt");
    // Drops the first word of each line and compares the rest. A line without a space stays whole,
    // because npos + 1 wraps to 0.
    for (std::string line; std::getline(in, line);)
        rows.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(rows, (std::vector<std::string>{"list 44 1. p0 1.000", "list 44 2. p1 999", "list 44 3. two words 998"}));
}

}  // namespace
