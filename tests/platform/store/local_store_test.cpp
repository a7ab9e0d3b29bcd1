#include "platform/store/local/local_store.h"

#include <gtest/gtest.h>

#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

namespace {

class Answers final : public IStoreCallTarget {
public:
    std::vector<StoreResult> results;
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { results.push_back(result); }
};

class LocalStoreTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv profileName{"KELTO_STORE_PROFILE", "local"};
    // No service: none answers on this port and none is started.
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    ScopedEnv port{"KELTO_LOBBY_PORT", std::to_string(UnusedTcpPort())};
};

TEST_F(LocalStoreTest, TheLocalUserComesFromTheProfile) {
    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfile(profile, error)) << error;
    LocalStore store;
    EXPECT_EQ(store.GetLocalUserId(), 0u) << "nobody before the start";
    ASSERT_TRUE(store.Start()) << "the store is there without the service";
    EXPECT_FALSE(store.IsLoggedOn()) << "without the service nobody is logged on";
    EXPECT_EQ(store.GetLocalUserId(), profile.userId);
    EXPECT_EQ(store.GetLocalUserName(), "local");
    EXPECT_EQ(store.GetUserName(profile.userId), "local");
    EXPECT_EQ(store.GetUserName(profile.userId + 1), "Unknown");
    EXPECT_FALSE(store.RequestUserInformation(profile.userId + 1, true)) << "nobody to ask";
    store.Shutdown();
    EXPECT_FALSE(store.IsLoggedOn());
}

TEST_F(LocalStoreTest, AnUnusableProfileFailsTheStart) {
    ScopedEnv bad("KELTO_STORE_PROFILE", "../x");
    LocalStore store;
    EXPECT_FALSE(store.Start());
    EXPECT_FALSE(store.IsLoggedOn());
}

TEST_F(LocalStoreTest, ServicesNotOfferedAnswerLikeAFailedRequest) {
    LocalStore store;
    ASSERT_TRUE(store.Start());
    Answers answers;
    const StoreCall calls[] = {
        store.CreateLobby(StoreLobbyType::Private, 4),
        store.JoinLobby(77),
        store.RequestLobbyList(),
        store.FindLeaderboard("board"),
        store.FindOrCreateLeaderboard("board", StoreLeaderboardSort::Ascending, StoreLeaderboardDisplay::Numeric),
        store.DownloadLeaderboardEntries(1, StoreLeaderboardRequest::Global, 1, 5),
        store.UploadLeaderboardScore(1, StoreScoreUpload::KeepBest, 5),
        store.CreateItem(kStoreAppId, 0),
        store.SubmitItemUpdate(1, "note"),
        store.SendItemQuery(1),
        store.SubscribeItem(9),
    };
    for (StoreCall call : calls) {
        ASSERT_NE(call, 0u);
        store.WatchCall(call, &answers);
    }
    EXPECT_TRUE(answers.results.empty());
    store.Pump();
    ASSERT_EQ(answers.results.size(), std::size(calls));
    for (const StoreResult& result : answers.results) {
        if (result.kind == StoreResultKind::LobbyList) {
            EXPECT_EQ(result.count, 0) << "no lobbies";
        } else if (result.kind == StoreResultKind::LeaderboardFound ||
                   result.kind == StoreResultKind::LeaderboardUploaded) {
            EXPECT_EQ(result.flag, 0) << "not found, not uploaded";
        } else if (result.kind != StoreResultKind::LeaderboardDownloaded) {
            EXPECT_NE(result.code, kStoreOk) << int(result.kind);
        }
    }
    uint32_t size = 5;
    EXPECT_FALSE(store.IsPacketAvailable(&size, 0));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(store.SendPacket(1, "x", 1, StoreSendType::Reliable, 0));
    EXPECT_FALSE(store.RequestLobbyData(77));
    EXPECT_EQ(store.GetLobbyData(77, "state"), "");
    EXPECT_EQ(store.GetSubscribedItemCount(), 0u);
    EXPECT_FALSE(store.SetAchievement("Achv00"));
}

}  // namespace
