// The online object over the local store: boards and achievements in real
// files of a store folder of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "online/leaderboard_records.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/local/local_store.h"
#include "tests/support/engine_devices.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/save_count.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs a network object over a store that keeps its data in a temporary folder, and checks board
// downloads, score uploads and achievement unlocks by the entries, files and log lines they leave.
// The folder and the environment variables are declared before the store and the network object,
// so they are in place when those are built and outlive both. A test writes a board file or starts
// a task, pumps UpdateNetwork to let it finish, then reads the task state and the shared entry
// list. The clock is a manual one, which a test advances itself.
class OnlineLocalStore : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv profileName{"KELTO_STORE_PROFILE", "boards"};
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    ScopedEnv port{"KELTO_LOBBY_PORT", std::to_string(UnusedTcpPort())};
    LocalStore store;
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    std::string boards = home / "kelto-store/boards";

    void SetUp() override {
        // The log of this test alone, whatever an earlier test pointed it at.
        SetEngineFolders(home.path(), home.path());
        net.StartupNetwork(false);
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // a network object that is off.
        ASSERT_NE(net.GetOnlineState(), kOnlineOff);
    }
    void Pump(int times = 1) {
        for (int i = 0; i < times; ++i)
            net.UpdateNetwork(false);
    }
    // A board of 40 entries, best first, where the local user stands at index
    // own (none when -1); the rest belong to users 1000 + index.
    void WriteBoard(const char* name, int32_t own) {
        LocalBoardFile board;
        board.name = name;
        board.sort = StoreLeaderboardSort::Descending;
        // Scores fall by 10 from 1000 at index 0 to 610 at index 39, so under the descending sort
        // an entry's rank is its index + 1. With own = 10 the local user has score 900 and rank
        // 11.
        for (int32_t i = 0; i < 40; ++i) {
            const uint64_t user = i == own ? store.GetLocalUserId() : 1000 + uint64_t(i);
            board.entries.push_back({user, 1000 - 10 * i, board.nextOrder++, "player" + std::to_string(i)});
        }
        // A failed ASSERT returns from this helper only; the calling test carries on with whatever
        // board file is there.
        ASSERT_TRUE(OsCreateDirectories(boards));
        const std::string text = FormatLocalBoard(board);
        const std::string path = boards + "/" + LocalBoardFileName(name, 0);
        ASSERT_NE(OsSaveFile(path, text.data(), text.size()), OsSaveResult::Failed);
    }
    uint32_t Download(const char* board, int32_t mode, int32_t range) {
        NetBoardDownload download{};
        std::snprintf(download.name, sizeof download.name, "%s", board);
        download.mode = mode;
        download.range = range;
        const uint32_t id = net.StartNetTask(kNetTaskDownloadEntries, &download, sizeof download);
        Pump(2);
        return id;
    }
    // Pumping before returning keeps uploads apart, so scores sent in a loop reach the board in
    // the order given.
    uint32_t Upload(const char* board, int32_t score) {
        NetBoardUpload upload{};
        std::snprintf(upload.name, sizeof upload.name, "%s", board);
        upload.score = score;
        const uint32_t id = net.StartNetTask(kNetTaskUploadScore, &upload, sizeof upload);
        Pump(2);
        return id;
    }
    // The ranks of the entry list, in its order.
    std::vector<int32_t> ListedRanks() {
        std::vector<int32_t> ranks;
        for (int32_t i = 0; i < net.GetLeaderboardEntries()->GetCount(); ++i)
            ranks.push_back(net.GetLeaderboardEntries()->Get<LeaderboardEntry>(i)->globalRank);
        return ranks;
    }
    // Both ends are included: Ranks(9, 13) gives five ranks, and a first above last gives an empty
    // list.
    static std::vector<int32_t> Ranks(int32_t first, int32_t last) {
        std::vector<int32_t> ranks;
        for (int32_t rank = first; rank <= last; ++rank)
            ranks.push_back(rank);
        return ranks;
    }
};

TEST_F(OnlineLocalStore, DownloadRangesFollowTheModeTableOnARealBoardFile) {
    struct Case {
        int32_t own;    // the local user's index on the board, -1 none
        int32_t mode;
        int32_t range;
        std::vector<int32_t> ranks;  // index + 1
    };
    // The window starts range / 2 places before the user: range 7 at index 10 starts at 7. At
    // index 1 it would start at -2, so it is moved to 0 and keeps its length. Without an entry of
    // the user, the friends mode shows the top instead.
    const Case cases[] = {
        {10, kBoardTop, 0, Ranks(1, 5)},                     // range 0 is 5
        {10, kBoardTop, 12, Ranks(1, 12)},
        {10, kBoardAroundUser, 5, Ranks(9, 13)},             // -2 .. 2 around index 10
        {10, kBoardAroundUser, 4, Ranks(9, 12)},             // -2 .. 1
        {10, kBoardAroundUserAmongFriends, 7, Ranks(8, 14)}, // indices 7 .. 13
        {1, kBoardAroundUserAmongFriends, 7, Ranks(1, 7)},   // indices 0 .. 6
        {-1, kBoardAroundUserAmongFriends, 7, Ranks(1, 7)},
        {-1, kBoardAroundUser, 5, {}},                       // no entry, none around it
    };
    for (const Case& c : cases) {
        WriteBoard("Range", c.own);
        net.ClearLeaderboardEntries();
        const uint32_t id = Download("Range", c.mode, c.range);
        EXPECT_EQ(net.GetNetTaskState(id), kNetTaskDone) << c.mode << " " << c.range;
        EXPECT_EQ(ListedRanks(), c.ranks) << "own " << c.own << " mode " << c.mode << " range " << c.range;
    }
    // Entries pile onto the list until the caller clears it.
    Download("Range", kBoardTop, 2);
    // The last case cleared the list and found nothing, so this download starts from an empty
    // list. Its board has no local user either, which is why index 0 below is player0.
    EXPECT_EQ(ListedRanks(), (std::vector<int32_t>{1, 2}));
    Download("Range", kBoardTop, 1);
    EXPECT_EQ(ListedRanks(), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_STREQ(net.GetLeaderboardEntries()->Get<LeaderboardEntry>(0)->name, "player0")
        << "the owner is named without being logged on";
    // A missing board fails the task, while a missing user on an existing board still ends as done
    // with no entries.
    EXPECT_EQ(net.GetNetTaskState(Download("No such board", kBoardTop, 5)), kNetTaskFailed);
}

TEST_F(OnlineLocalStore, AnUploadKeepsTheBestAndAnswersSuccessWhenItStays) {
    NetBoardFind find{};
    std::snprintf(find.name, sizeof find.name, "Timed");
    find.ascending = 1;
    find.milliseconds = 1;
    const uint32_t made = net.StartNetTask(kNetTaskFindBoard, &find, sizeof find);
    Pump();
    EXPECT_EQ(net.GetNetTaskState(made), kNetTaskDone);
    // 5000 is stored, 4000 replaces it because the board is ascending, and 4500 leaves it in place
    // yet still ends as done.
    for (int32_t score : {5000, 4000, 4500})
        EXPECT_EQ(net.GetNetTaskState(Upload("Timed", score)), kNetTaskDone) << score;
    Download("Timed", kBoardTop, 5);
    ASSERT_EQ(net.GetLeaderboardEntries()->GetCount(), 1);
    EXPECT_EQ(net.GetLeaderboardEntries()->Get<LeaderboardEntry>(0)->score, 4000) << "lower is better";
    EXPECT_STREQ(net.GetLeaderboardEntries()->Get<LeaderboardEntry>(0)->name, "boards");
}

// Counts lines, not occurrences: each comparison adds 1 or 0.
int32_t LogLinesWith(const std::string& text) {
    int32_t count = 0;
    for (const std::string& line : ReadLogLines())
        count += line.find(text) != std::string::npos;
    return count;
}

TEST_F(OnlineLocalStore, AnUnlockTheStoreRefusesIsLoggedOnceAndSentAgainUntilTaken) {
    SaveCount saves;
    saves.fail = true;
    // The first call tries a save at once and is refused; the second finds the unlock already
    // waiting and starts none.
    net.UnlockAchievement(17);
    net.UnlockAchievement(17);
    EXPECT_EQ(saves.begun, 1) << "a refused unlock waits for the pump";
    Pump(5);
    EXPECT_EQ(saves.begun, 1) << "not before a second has passed";
    // The product is 10^9, one second in nanoseconds. The five pumps before it did not move the
    // clock, so the retry depends on time and not on the number of pumps.
    clock.Advance(1000 * 1000000ll);
    Pump();
    EXPECT_EQ(saves.begun, 2) << "sent again once a second";
    EXPECT_EQ(LogLinesWith("did not take achievement Achv17"), 1) << "logged once";

    saves.fail = false;
    clock.Advance(1000 * 1000000ll);
    Pump();
    EXPECT_EQ(saves.begun, 3);
    const std::string file = ReadText(home / "kelto-store/achievements/" + [this] {
        char name[32];
        // 16 hex digits, 13 characters of suffix and the terminator make 30 bytes, which fit the
        // 32 of the buffer.
        std::snprintf(name, sizeof name, "%016llx.achievements", (unsigned long long)store.GetLocalUserId());
        return std::string(name);
    }());
    EXPECT_EQ(file, "kelto-achievements 1\nAchv17\n");
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1000 * 1000000ll);
        Pump();
    }
    net.UnlockAchievement(17);
    net.UnlockAchievement(30);
    EXPECT_EQ(saves.begun, 3) << "taken: never sent again in this run";
    // The refusal line says "did not take", so this text does not match it.
    EXPECT_EQ(LogLinesWith("took achievement Achv17"), 1);
}

}  // namespace
