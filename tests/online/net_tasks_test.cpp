/*
 * Sends requests through CNetInterface to an offline store and checks how each one ends. A test
 * fills a parameter block, StartNetTask hands it over and returns an id, and a later UpdateNetwork
 * delivers the store's answer. The outcome is then read from the request's state, from the result
 * lists and records of the interface, or from the store's journal of calls. Score uploads and
 * entry downloads first look up their board by name, so they need two answers and, as a rule, two
 * pumps. Flags that hold back or lose answers are set before the request they are meant for.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"

namespace {

// Every test gets a started interface with no requests yet, so its first request has id 1 and some
// tests rely on that. The interface is declared last and so is destroyed before the store and the
// clock it points to.
class NetTasks : public ::testing::Test {
protected:
    OfflineStoreWorld world;
    OfflineStore store{world, 1, "one"};
    OsManualClock clock;
    FakeOnlineGame game;
    CNetInterface net{&store, &clock, false};

    void SetUp() override {
        net.SetGame(&game);
        net.StartupNetwork(false);
    }
    void TearDown() override { net.SetGame(nullptr); }

    // Searches the finished requests alone, so null also means that the request is still pending.
    // A test uses this to see that an upload between its two calls has not been moved to the
    // finished list.
    CNetTask* FinishedTask(uint32_t id) {
        NX_CPtrArray& finished = NetInterfaceProbe::Finished(net);
        for (int32_t i = 0; i < finished.GetCount(); ++i)
            if (finished.Get<CNetTask>(i)->id == id)
                return finished.Get<CNetTask>(i);
        return nullptr;
    }
    // The block is a local that is gone on return, while the score is sent only after a later pump
    // has found the board. The request therefore cannot lean on the caller's memory.
    uint32_t Upload(const char* board, int32_t score) {
        NetBoardUpload upload{};
        std::snprintf(upload.name, sizeof upload.name, "%s", board);
        upload.score = score;
        return net.StartNetTask(kNetTaskUploadScore, &upload, sizeof upload);
    }
    uint32_t Download(const char* board, int32_t mode, int32_t range) {
        NetBoardDownload download{};
        std::snprintf(download.name, sizeof download.name, "%s", board);
        download.mode = mode;
        download.range = range;
        return net.StartNetTask(kNetTaskDownloadEntries, &download, sizeof download);
    }
    // Pumps once so that the board exists before the caller goes on. The tests count on the first
    // board made in a world having the handle 1, both in the journal and in direct uploads.
    void MakeBoard(const char* name, bool ascending = false) {
        NetBoardFind find{};
        std::snprintf(find.name, sizeof find.name, "%s", name);
        find.ascending = ascending;
        net.StartNetTask(kNetTaskFindBoard, &find, sizeof find);
        net.UpdateNetwork(false);
    }
};

// The filter looks at the parts of an id, not at whether such a lobby exists. An id drops out for
// a missing account number, for an instance on kind 1 or for another top byte. Kind 3 passes, so
// the kind alone does not rule an id out, and the store's order is kept.
TEST_F(NetTasks, ALobbyListSkipsIdsThatAreNoLobbyIds) {
    world.OverrideLobbyList({0x0110000000000005ull,   // kind 1, instance 0: a lobby
                             0x0170000000000006ull,   // kind 7, instance 0
                             0x0110000000000000ull,   // no account number
                             0x0117000000000005ull,   // kind 1 with instance 7
                             0x05100000000000FFull,   // top byte 5
                             0x0130000000000009ull}); // kind 3
    const uint32_t id = net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskDone);
    std::vector<uint64_t> listed;
    for (int32_t i = 0; i < net.GetLobbyList()->GetCount(); ++i)
        listed.push_back(net.GetLobbyList()->Get<LobbyInfo>(i)->lobbyId);
    EXPECT_EQ(listed, (std::vector<uint64_t>{0x0110000000000005ull, 0x0170000000000006ull, 0x0130000000000009ull}));
    EXPECT_TRUE(net.HasLobbyListChanged());
}

TEST_F(NetTasks, ALobbyListIsHeldToOnePageOfLobbies) {
    std::vector<uint64_t> many;
    // Each number from 1 to 300 becomes the account part of a well-formed id. None is filtered out
    // or a duplicate, so the count of 256 comes from the page limit alone.
    for (uint64_t i = 1; i <= 300; ++i)
        many.push_back(0x0110000000000000ull | i);
    world.OverrideLobbyList(many);
    net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetLobbyList()->GetCount(), 256);
}

TEST_F(NetTasks, AnAnswerForAnotherCallIsIgnoredAndALostAnswerFailsTheRequest) {
    // Holding the store's own answer back keeps the request pending, so the test can hand it
    // answers by hand. A request must match both the call handle and the kind of result; either
    // one alone leaves it pending.
    store.holdResults = true;
    const uint32_t id = net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    CNetTask* task = NetInterfaceProbe::Pending(net).Get<CNetTask>(0);
    StoreResult answer{StoreResultKind::LobbyList};
    answer.count = 3;
    task->OnStoreResult(task->call + 100, answer, false);
    EXPECT_EQ(task->status, kNetTaskPending);
    StoreResult wrongKind{StoreResultKind::LobbyCreated};
    task->OnStoreResult(task->call, wrongKind, false);
    EXPECT_EQ(task->status, kNetTaskPending) << "an answer of another kind";

    store.holdResults = false;
    // The next answer is lost on its way, so the request fails with no result to read. The first
    // request stays pending, since its held answer is not let go by merely clearing holdResults.
    store.ioFailNext = true;
    const uint32_t lost = net.StartNetTask(kNetTaskJoinLobby, &answer.id, sizeof answer.id);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(lost), kNetTaskFailed);
    EXPECT_EQ(FinishedTask(lost)->result, nullptr);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskPending);
}

TEST_F(NetTasks, AParameterTooShortForItsKindFailsAtOnce) {
    // Four bytes are too few even for the kinds that take a single 64-bit id. The length is
    // checked before the store is called, as the zero counts below show for creating and joining a
    // lobby.
    const uint8_t shortBlock[4] = {};
    for (uint32_t kind : {kNetTaskCreateLobby, kNetTaskJoinLobby, kNetTaskFindBoard, kNetTaskDownloadEntries,
                          kNetTaskUploadScore, kNetTaskSubmitItem, kNetTaskSubscribeItem, kNetTaskQueryItem}) {
        const uint32_t id = net.StartNetTask(kind, shortBlock, sizeof shortBlock);
        net.UpdateNetwork(false);
        EXPECT_EQ(net.GetNetTaskState(id), kNetTaskFailed) << kind;
    }
    EXPECT_EQ(store.CountCalls("CreateLobby"), 0u);
    EXPECT_EQ(store.CountCalls("JoinLobby"), 0u);
}

// A store that issues none of some calls: each answers no handle.
class HandlelessStore final : public OfflineStore {
public:
    using OfflineStore::OfflineStore;
    // A handle of 0 means that no answer will ever come, so a request that kept waiting for one
    // would stay pending for good. Finding a board is not overridden and still works.
    StoreCall RequestLobbyList() override { return 0; }
    StoreCall JoinLobby(uint64_t) override { return 0; }
    StoreCall CreateItem(uint32_t, uint32_t) override { return 0; }
    StoreCall UploadLeaderboardScore(uint64_t, StoreScoreUpload, int32_t) override { return 0; }
};

TEST(NetTaskWithoutHandle, ARequestWhoseCallGotNoHandleFailsAtTheNextPollAndKindFourStaysPending) {
    OfflineStoreWorld world;
    HandlelessStore store{world, 1, "one"};
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    net.StartupNetwork(false);
    NetBoardFind find{};
    std::snprintf(find.name, sizeof find.name, "Board");
    // The board is made first, so that the score request below gets through its first step and
    // fails at the second one, the upload.
    net.StartNetTask(kNetTaskFindBoard, &find, sizeof find);
    net.UpdateNetwork(false);

    const uint64_t lobby = 0x0110000000000042ull;
    NetBoardUpload upload{};
    std::snprintf(upload.name, sizeof upload.name, "Board");
    upload.score = 5;
    const uint32_t list = net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    const uint32_t join = net.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
    const uint32_t item = net.StartNetTask(kNetTaskCreateItem, nullptr, 0);
    const uint32_t score = net.StartNetTask(kNetTaskUploadScore, &upload, sizeof upload);
    const uint32_t none = net.StartNetTask(kNetTaskNone, nullptr, 0);
    // One pump is enough for all four failures. For the score request, this pump delivers the
    // board, makes the upload call, gets no handle and ends the request.
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(list), kNetTaskFailed);
    EXPECT_EQ(net.GetNetTaskState(join), kNetTaskFailed);
    EXPECT_EQ(net.GetNetTaskState(item), kNetTaskFailed);
    EXPECT_EQ(net.GetNetTaskState(score), kNetTaskFailed) << "the board was found; the upload got no handle";
    EXPECT_EQ(NetInterfaceProbe::Pending(net).GetCount(), 1) << "only kind 4";
    EXPECT_EQ(net.GetNetTaskState(none), kNetTaskPending);
    EXPECT_EQ(net.GetLobbyState(), kLobbyNone);
}

TEST_F(NetTasks, AJoinFailsWhenTheLobbyIsGone) {
    // The id is well formed and the call does get a handle, but this world has no such lobby. The
    // failure comes with the store's answer, and the lobby state must not be left halfway through
    // a join.
    const uint64_t lobby = 0x0110000000000042ull;
    const uint32_t id = net.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskFailed);
    EXPECT_EQ(net.GetLobbyState(), kLobbyNone);
}

TEST_F(NetTasks, ScoresAreUploadedInTwoStepsAndKeepTheBest) {
    // The answer to the board search is held back to show the request waiting. Once released it
    // says that there is no such board, and the request ends there without an upload call.
    store.holdResults = true;
    EXPECT_EQ(net.GetNetTaskState(Upload("nowhere", 5)), kNetTaskPending);
    store.holdResults = false;
    store.ReleaseResults();
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(1), kNetTaskFailed) << "no such board";
    EXPECT_EQ(store.CountCalls("UploadLeaderboardScore"), 0u);

    MakeBoard("Seq - Level");
    const uint32_t upload = Upload("Seq - Level", 40);
    net.UpdateNetwork(false);
    // The first pump brought the board and sent the upload; the second brings the answer to that
    // upload. A caller must not take the first answer for the end of the request.
    EXPECT_EQ(net.GetNetTaskState(upload), kNetTaskPending) << "between its two calls";
    EXPECT_EQ(FinishedTask(upload), nullptr);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(upload), kNetTaskDone);
    EXPECT_EQ(store.journal.back(), "UploadLeaderboardScore 1 1 40");
}

TEST_F(NetTasks, DownloadsTakeTheRangeTheModeAsks) {
    MakeBoard("board");
    struct Case {
        int32_t mode, range;
        const char* call;  // the download call made
    };
    // A range around the user starts half its length before the user, rounded down, and counts the
    // user in: 5 gives -2 to 2 and 4 gives -2 to 1. From the top, 10 gives ranks 1 to 10. For
    // friends no range goes to the store, so their entries have to be cut after they arrive.
    const Case cases[] = {
        {kBoardAroundUser, 5, "DownloadLeaderboardEntries 1 1 -2 2"},
        {kBoardAroundUser, 4, "DownloadLeaderboardEntries 1 1 -2 1"},
        {kBoardAroundUser, 0, "DownloadLeaderboardEntries 1 1 -2 2"},  // range 0 is 5
        {kBoardTop, 10, "DownloadLeaderboardEntries 1 0 1 10"},
        {kBoardAroundUserAmongFriends, 7, "DownloadLeaderboardEntries 1 2 0 0"},
        {1, 7, "DownloadLeaderboardEntries 1 2 0 0"},
    };
    for (const Case& c : cases) {
        const uint32_t id = Download("board", c.mode, c.range);
        net.UpdateNetwork(false);
        net.UpdateNetwork(false);
        EXPECT_EQ(net.GetNetTaskState(id), kNetTaskDone) << c.call;
        EXPECT_EQ(store.journal.back(), c.call);
    }
}

TEST_F(NetTasks, FriendsEntriesAreCutAroundTheLocalUser) {
    // Forty players, the local user at index 10 (scores descend by index).
    std::vector<std::unique_ptr<OfflineStore>> players;
    MakeBoard("board");
    for (int i = 0; i < 40; ++i) {
        // User 1 is the fixture's own store and the rest are new ones. Scores fall from 1000 by
        // one for each index, so the rank is the index plus one.
        const uint64_t id = i == 10 ? 1 : 1000 + uint64_t(i);
        OfflineStore* player = &store;
        if (id != 1) {
            players.push_back(std::make_unique<OfflineStore>(world, id, "p" + std::to_string(i)));
            player = players.back().get();
            player->Start();
        }
        player->UploadLeaderboardScore(1, StoreScoreUpload::KeepBest, 1000 - i);
    }
    struct Case {
        int32_t mode, range;
        int32_t firstRank, count;
    };
    // Seven entries around index 10 begin three before it, at index 7, which has rank 8. Mode 1
    // also asks for friends but takes them from the top.
    const Case cases[] = {
        {kBoardAroundUserAmongFriends, 7, 8, 7},  // indices 7 .. 13
        {kBoardTop, 3, 1, 3},
        {1, 3, 1, 3},  // friends, from the top
    };
    for (const Case& c : cases) {
        // A download adds to the list and does not replace it, so without this the counts would
        // include the entries of the case before.
        net.ClearLeaderboardEntries();
        const uint32_t id = Download("board", c.mode, c.range);
        net.UpdateNetwork(false);
        net.UpdateNetwork(false);
        NX_CPtrArray* entries = net.GetLeaderboardEntries();
        ASSERT_EQ(entries->GetCount(), c.count) << c.mode;
        EXPECT_EQ(entries->Get<LeaderboardEntry>(0)->globalRank, c.firstRank) << c.mode;
        EXPECT_EQ(entries->Get<LeaderboardEntry>(0)->taskId, id);
    }
    // Entries pile onto what the list holds.
    Download("board", kBoardTop, 2);
    net.UpdateNetwork(false);
    net.UpdateNetwork(false);
    // The last case left three entries and this download adds two. Index 3 is therefore the first
    // new one, the player with the best score.
    EXPECT_EQ(net.GetLeaderboardEntries()->GetCount(), 5);
    EXPECT_STREQ(net.GetLeaderboardEntries()->Get<LeaderboardEntry>(3)->name, "p0");
}

TEST_F(NetTasks, FriendsEntriesStartAtTheTopWhenTheUserIsNearIt) {
    MakeBoard("board");
    std::vector<std::unique_ptr<OfflineStore>> players;
    for (int i = 0; i < 40; ++i) {
        // With the user at index 1, three places before would be index -2. The window is moved to
        // start at 0 and keeps its full length of seven instead of losing the missing places.
        const uint64_t id = i == 1 ? 1 : 1000 + uint64_t(i);
        OfflineStore* player = &store;
        if (id != 1) {
            players.push_back(std::make_unique<OfflineStore>(world, id, "p"));
            player = players.back().get();
            player->Start();
        }
        player->UploadLeaderboardScore(1, StoreScoreUpload::KeepBest, 1000 - i);
    }
    Download("board", kBoardAroundUserAmongFriends, 7);
    net.UpdateNetwork(false);
    net.UpdateNetwork(false);
    ASSERT_EQ(net.GetLeaderboardEntries()->GetCount(), 7);
    EXPECT_EQ(net.GetLeaderboardEntries()->Get<LeaderboardEntry>(0)->globalRank, 1) << "indices 0 .. 6";
}

// The title is filled in but its change flag is not set, so it must not be sent. Content and
// metadata have no such condition here and go out with each submit.
TEST_F(NetTasks, ASubmitWithoutChangeFlagsSendsContentAndMetadataOnly) {
    NetItemUpdate update{};
    update.itemId = 77;
    std::strcpy(update.contentFolder, "/staging/seq");
    std::strcpy(update.changeNote, "first");
    std::strcpy(update.title, "Title");
    update.metadata = 12;
    const uint32_t id = net.StartNetTask(kNetTaskSubmitItem, &update, sizeof update);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskDone);
    EXPECT_EQ(store.CountCalls("SetItemContent /staging/seq"), 1u);
    EXPECT_EQ(store.CountCalls("SetItemMetadata 12"), 1u);
    EXPECT_EQ(store.CountCalls("SetItemTitle"), 0u);
    EXPECT_EQ(store.CountCalls("SetItemVisibility"), 0u);
    EXPECT_EQ(net.GetLastItemResult()->itemId, 77u);
    EXPECT_EQ(net.GetLastItemResult()->result, kStoreOk);

    const char* tags[] = {"Arena", "Hard"};
    update.changes = kItemChangeTitle | kItemChangeVisibility | kItemChangeTags;
    update.tags = tags;
    update.tagCount = 2;
    // There is no pump between these submits and the checks, so the item's fields are handed to
    // the store as the request starts. Visibility 3 is not a known value: it skips that one field,
    // while the tags still go out all four times.
    for (int32_t visibility : {0, 1, 2, 3}) {
        update.visibility = visibility;
        net.StartNetTask(kNetTaskSubmitItem, &update, sizeof update);
    }
    EXPECT_EQ(store.CountCalls("SetItemVisibility 2"), 1u) << "private";
    EXPECT_EQ(store.CountCalls("SetItemVisibility 1"), 1u) << "friends only";
    EXPECT_EQ(store.CountCalls("SetItemVisibility 0"), 1u) << "public";
    EXPECT_EQ(store.CountCalls("SetItemVisibility"), 3u) << "visibility 3 sets nothing";
    EXPECT_EQ(store.CountCalls("SetItemTags Arena Hard"), 4u);
}

TEST_F(NetTasks, CreatedItemsAndFailuresReachTheResultRecord) {
    world.SetTermsPending(true);
    const uint32_t created = net.StartNetTask(kNetTaskCreateItem, nullptr, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(created), kNetTaskDone);
    // Taken as a copy, because later requests write into the same record and the test compares
    // against this item id afterwards.
    const NetItemResult result = *net.GetLastItemResult();
    EXPECT_EQ(result.result, kStoreOk);
    EXPECT_NE(result.itemId, 0u);
    EXPECT_EQ(result.termsPending, 1);

    NetItemUpdate update{};
    // A failed submit overwrites only the result code. The item id from the creation before it
    // stays, so a reader must check the code before taking the id as that of the latest request.
    update.itemId = 0;  // no update can start: the submit fails
    const uint32_t failed = net.StartNetTask(kNetTaskSubmitItem, &update, sizeof update);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(failed), kNetTaskFailed);
    EXPECT_EQ(net.GetLastItemResult()->result, kStoreFailed) << "the store's code";
    EXPECT_EQ(net.GetLastItemResult()->itemId, result.itemId) << "the rest stays";

    store.ioFailNext = true;
    net.StartNetTask(kNetTaskCreateItem, nullptr, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetLastItemResult()->result, kStoreFailed) << "a lost answer leaves the record as it was";
}

TEST_F(NetTasks, ItemDetailsComeWithTheirMetadataNumber) {
    struct Case {
        const char* metadata;
        int32_t number;
    };
    uint64_t item = 900;
    // Metadata is text in the store and is read as a whole number, sign included. Text that does
    // not begin with a number gives 0, so 0 does not tell a real zero from unreadable metadata.
    // Each case uses a new item id, 901 to 904.
    for (const Case& c : {Case{"42", 42}, Case{"-7", -7}, Case{"version two", 0}, Case{"", 0}}) {
        world.SetCatalogItem(++item, "Tit\xc3\xa9l", c.metadata);
        const uint32_t id = net.StartNetTask(kNetTaskQueryItem, &item, sizeof item);
        net.UpdateNetwork(false);
        ASSERT_EQ(net.GetNetTaskState(id), kNetTaskDone) << c.metadata;
        EXPECT_EQ(net.GetQueriedItemDetails()->metadataNumber, c.number) << c.metadata;
        EXPECT_EQ(net.GetQueriedItemDetails()->details.itemId, item);
        // The two bytes of one letter become two stars here. ToAsciiName would give a single star
        // for the same letter, so the two conversions are not interchangeable.
        EXPECT_STREQ(net.GetQueriedItemDetails()->details.title, "Tit**l") << "every byte of 128 and above";
    }
    EXPECT_EQ(store.CountCalls("SendItemQuery"), 4u);
}

TEST_F(NetTasks, SubscribingIsARequestAndUnsubscribingIsNot) {
    const uint64_t item = 321;
    const uint32_t id = net.StartNetTask(kNetTaskSubscribeItem, &item, sizeof item);
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(id), kNetTaskDone);
    // These two calls return no id and reach the store without a pump. The subscribe count of 2 is
    // the request above plus this direct call.
    net.RequestWorkshopUnsubscribe(item);
    net.RequestWorkshopSubscribe(item);
    EXPECT_EQ(store.CountCalls("UnsubscribeItem 321"), 1u);
    EXPECT_EQ(store.CountCalls("SubscribeItem 321"), 2u);
}

// Number 3 is sent once although it is asked for twice, and 29 is the highest number accepted: 30
// and the largest 32-bit value are dropped without a call. Stats are stored once for each
// achievement sent, so twice here.
TEST_F(NetTasks, AchievementsAreSentOncePerRun) {
    net.UnlockAchievement(3);
    net.UnlockAchievement(3);
    net.UnlockAchievement(29);
    net.UnlockAchievement(30);
    net.UnlockAchievement(UINT32_MAX);
    EXPECT_EQ(store.CountCalls("SetAchievement Achv03"), 1u);
    EXPECT_EQ(store.CountCalls("SetAchievement Achv29"), 1u);
    EXPECT_EQ(store.CountCalls("SetAchievement"), 2u);
    EXPECT_EQ(store.CountCalls("StoreStats"), 2u);
}

}  // namespace
