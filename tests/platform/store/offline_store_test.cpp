/*
 * Runs several OfflineStore users against one shared OfflineStoreWorld and checks what each of
 * them sees of the others. Control stays with the test: delayed packets move when it calls
 * world.Advance, and call results and lobby events are read after the user concerned has called
 * Pump. A call is started, handed to WatchCall with its target and then pumped, and its result
 * carries the id or handle the next step needs. Randomness comes from the world's seed, so a run
 * can be repeated.
 */
#include "platform/store/offline/offline_store.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One object can be both the target of watched calls and the event listener. Results and events
// are kept in order of arrival, events as short strings so that a whole sequence compares in one
// line. The empty overrides leave no trace in that list.
class OfflineAnswers final : public IStoreCallTarget, public IStoreEvents {
public:
    std::vector<StoreResult> results;
    std::vector<std::string> events;
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { results.push_back(result); }
    void OnLobbyDataUpdate(const StoreLobbyDataUpdate& e) override {
        // An update whose member id equals the lobby id concerns the lobby's own data and is
        // written as 0: "data 0" for the lobby, "data 2" for user 2.
        events.push_back("data " + std::to_string(e.memberId == e.lobbyId ? 0 : e.memberId));
    }
    void OnLobbyMembersChange(const StoreLobbyMembersChange& e) override {
        events.push_back("members " + std::to_string(e.changedUser) + " " + std::to_string(e.change));
    }
    void OnUserChange(const StoreUserChange&) override {}
    void OnSessionRequest(const StoreSessionRequest& e) override {
        events.push_back("session " + std::to_string(e.remoteUser));
    }
    void OnLobbyChatMessage(const StoreLobbyChatMessage& e) override {
        events.push_back("chat " + std::to_string(e.chatId));
    }
    void OnSessionFailure(const StoreSessionFailure&) override {}
    void OnItemSubscribed(const StoreItemSubscription&) override {}
    void OnItemUnsubscribed(const StoreItemSubscription&) override {}
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest&) override {}
    void OnOverlayChange(const StoreOverlayChange&) override {}
};

// Every readable packet of a store: (sender, first byte).
std::vector<std::pair<uint64_t, int>> ReadAll(OfflineStore& store) {
    std::vector<std::pair<uint64_t, int>> packets;
    uint32_t size = 0;
    // Drains channel 0 and leaves other channels alone. The size reported here sets the buffer's
    // length, and reading buffer[0] below requires packets of at least one byte.
    while (store.IsPacketAvailable(&size, 0)) {
        std::vector<uint8_t> buffer(size);
        uint64_t sender = 0;
        uint32_t got = 0;
        EXPECT_TRUE(store.ReadPacket(buffer.data(), size, &got, &sender, 0));
        EXPECT_EQ(got, size);
        packets.push_back({sender, buffer[0]});
    }
    return packets;
}

struct TwoUsers : ::testing::Test {
    // Must stay declared before the stores: members are built in order and destroyed in reverse,
    // so the world exists for as long as both users do.
    OfflineStoreWorld world{7};
    OfflineStore a{world, 1, "ann"};
    OfflineStore b{world, 2, "bo"};
    void SetUp() override {
        a.Start();
        b.Start();
    }
};

TEST_F(TwoUsers, PacketsArriveAfterTheirDelayAndOnlyOnTheirChannel) {
    OfflineLinkConditions slow;
    slow.delay = 3;
    world.SetLink(1, 2, slow);
    const uint8_t byte = 9;
    ASSERT_TRUE(a.SendPacket(2, &byte, 1, StoreSendType::Reliable, 0));
    ASSERT_TRUE(a.SendPacket(2, &byte, 1, StoreSendType::Reliable, 1));
    uint32_t size = 0;
    // With a delay of 3, ticks 0, 1 and 2 each find nothing before their Advance; the third
    // Advance makes the packet readable.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(b.IsPacketAvailable(&size, 0)) << tick;
        world.Advance();
    }
    EXPECT_EQ(ReadAll(b), (std::vector<std::pair<uint64_t, int>>{{1, 9}}));
    EXPECT_TRUE(b.IsPacketAvailable(&size, 1)) << "channel 1 keeps its packet";
    EXPECT_FALSE(a.SendPacket(3, &byte, 1, StoreSendType::Reliable, 0)) << "no such user";
}

TEST_F(TwoUsers, ReliablePacketsKeepTheirOrderAndNeverGetLost) {
    OfflineLinkConditions rough;
    rough.jitter = 5;
    rough.loss = 0.5;
    rough.duplicate = 0.5;
    rough.reorder = 0.5;
    world.SetLinkConditions(rough);
    for (int i = 0; i < 100; ++i) {
        const uint8_t byte = uint8_t(i);
        a.SendPacket(2, &byte, 1, StoreSendType::Reliable, 0);
    }
    // Long enough for the jitter of 5 to run out. If the loss of 0.5 applied to reliable packets,
    // about half of the 100 would be missing here.
    world.Advance(20);
    const auto packets = ReadAll(b);
    ASSERT_EQ(packets.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(packets[size_t(i)].second, i);
}

TEST_F(TwoUsers, UnreliablePacketsSufferTheLinkAndRepeatFromTheSeed) {
    // Builds its own world for each seed, so two runs share no state and the fixture's users take
    // no part.
    auto run = [](uint64_t seed) {
        OfflineStoreWorld w(seed);
        OfflineStore sender(w, 1, "s"), receiver(w, 2, "r");
        sender.Start();
        receiver.Start();
        OfflineLinkConditions rough;
        rough.jitter = 3;
        rough.loss = 0.2;
        rough.duplicate = 0.1;
        rough.reorder = 0.1;
        w.SetLinkConditions(rough);
        std::vector<int> order;
        for (int i = 0; i < 2000; ++i) {
            // Keeps the value within a byte; the sequence wraps from 250 to 0.
            const uint8_t byte = uint8_t(i % 251);
            sender.SendPacket(2, &byte, 1, StoreSendType::UnreliableNoDelay, 0);
            w.Advance();
            for (const auto& packet : ReadAll(receiver))
                order.push_back(packet.second);
        }
        // Packets sent in the last ticks may still be held back by jitter. Without this drain the
        // received count would not match the figures.
        w.Advance(10);
        for (const auto& packet : ReadAll(receiver))
            order.push_back(packet.second);
        return std::make_pair(order, w.GetPacketFigures());
    };
    const auto [order, figures] = run(11);
    EXPECT_EQ(run(11).first, order) << "the same seed, the same fate";
    EXPECT_NE(run(12).first, order);
    // About 400 of the 2000 are expected lost, and 320 to 480 are accepted. Duplication then
    // applies to the remaining 1600, giving about 160, or 0.08 of everything sent.
    EXPECT_NEAR(double(figures.lost) / 2000.0, 0.2, 0.04);
    EXPECT_NEAR(double(figures.duplicated) / 2000.0, 0.08, 0.03);  // a share of what was not lost
    EXPECT_EQ(order.size(), 2000u - figures.lost + figures.duplicated);
    bool reordered = false;
    // A small step back means a packet was overtaken, as in 7 followed by 6. The limit of 100
    // keeps the ordinary wrap from 250 to 0 from counting.
    for (size_t i = 1; i < order.size(); ++i)
        reordered = reordered || (order[i] < order[i - 1] && order[i - 1] - order[i] < 100);
    EXPECT_TRUE(reordered);
}

TEST_F(TwoUsers, OneChosenPacketIsLost) {
    // Hits the first of the three sends, so bytes 1 and 2 remain. The link has no delay set, and
    // they are read without an Advance.
    world.DropNextUnreliable(1, 2);
    for (uint8_t i = 0; i < 3; ++i)
        a.SendPacket(2, &i, 1, StoreSendType::UnreliableNoDelay, 0);
    EXPECT_EQ(ReadAll(b), (std::vector<std::pair<uint64_t, int>>{{1, 1}, {1, 2}}));
}

TEST_F(TwoUsers, LobbiesTellTheirMembersWhatChanges) {
    OfflineAnswers ann, bo;
    a.SetEventListener(&ann);
    b.SetEventListener(&bo);
    // Two places, so that ann and bo fill the lobby and the third user is turned away later.
    const StoreCall create = a.CreateLobby(StoreLobbyType::Public, 2);
    a.WatchCall(create, &ann);
    a.Pump();
    ASSERT_EQ(ann.results.size(), 1u);
    const uint64_t lobby = ann.results[0].id;
    EXPECT_EQ(ann.results[0].code, kStoreOk);

    b.WatchCall(b.JoinLobby(lobby), &bo);
    b.Pump();
    ASSERT_EQ(bo.results.size(), 1u);
    EXPECT_EQ(bo.results[0].code, kStoreOk);
    EXPECT_EQ(b.GetLobbyMemberCount(lobby), 2);
    EXPECT_EQ(b.GetLobbyOwner(lobby), 1u);

    EXPECT_FALSE(b.SetLobbyData(lobby, "state", "x")) << "only the owner writes";
    EXPECT_TRUE(a.SetLobbyData(lobby, "state", "waiting"));
    b.SetLobbyMemberData(lobby, "ready", "1");
    EXPECT_EQ(a.GetLobbyMemberData(lobby, 2, "ready"), "1");
    // Five bytes with the closing zero. The leading zeros would make a length taken by strlen 0,
    // so this shows that the given size counts.
    const char hello[] = "\0\0hi";
    EXPECT_TRUE(b.SendLobbyChatMessage(lobby, hello, sizeof hello));
    a.Pump();
    b.Pump();
    // Follows the order of the actions above; bo's refused write adds no entry.
    EXPECT_EQ(ann.events, (std::vector<std::string>{"members 2 1", "data 0", "data 2", "chat 0"}));
    char message[8];
    uint64_t sender = 0;
    EXPECT_EQ(a.GetLobbyChatEntry(lobby, 0, &sender, message, sizeof message), int32_t(sizeof hello));
    EXPECT_EQ(sender, 2u);

    OfflineStore c(world, 3, "cy");
    c.Start();
    OfflineAnswers cy;
    c.WatchCall(c.JoinLobby(lobby), &cy);
    c.WatchCall(c.JoinLobby(12345), &cy);
    c.Pump();
    ASSERT_EQ(cy.results.size(), 2u);
    EXPECT_EQ(cy.results[0].code, kStoreLobbyFull);
    EXPECT_EQ(cy.results[1].code, kStoreNotFound);

    a.LeaveLobby(lobby);
    EXPECT_EQ(b.GetLobbyOwner(lobby), 2u) << "the next member owns the lobby";
}

TEST(OfflineLeaderboards, DownloadsGiveTheAskedRanges) {
    OfflineStoreWorld world;
    // Held by pointer so that the stores keep their addresses while the vector grows.
    std::vector<std::unique_ptr<OfflineStore>> users;
    OfflineAnswers answers;
    uint64_t board = 0;
    for (uint64_t id = 1; id <= 9; ++id) {
        users.push_back(std::make_unique<OfflineStore>(world, id, "u" + std::to_string(id)));
        OfflineStore& user = *users.back();
        user.Start();
        user.WatchCall(user.FindOrCreateLeaderboard("level", StoreLeaderboardSort::Descending,
                                                    StoreLeaderboardDisplay::Numeric),
                       &answers);
        // The board's id arrives with the result, so this must come before the uploads.
        user.Pump();
        board = answers.results.back().id;
        user.WatchCall(user.UploadLeaderboardScore(board, StoreScoreUpload::KeepBest, int32_t(id * 10)), &answers);
        // A worse second score must not replace the first: user 5 keeps 50.
        user.WatchCall(user.UploadLeaderboardScore(board, StoreScoreUpload::KeepBest, 1), &answers);
        user.Pump();
    }
    struct Case {
        StoreLeaderboardRequest request;
        // Both ends are included. Global counts ranks from 1 and stops at the last entry, so 8 to
        // 20 gives ranks 8 and 9. AroundUser counts from the user's own rank: -2 to 1 at rank 5
        // gives ranks 3 to 6. Friends returns all nine despite 0 and 0.
        int32_t start, end;
        std::vector<int32_t> scores;
    };
    const Case cases[] = {
        {StoreLeaderboardRequest::Global, 1, 3, {90, 80, 70}},
        {StoreLeaderboardRequest::Global, 8, 20, {20, 10}},
        {StoreLeaderboardRequest::AroundUser, -2, 1, {70, 60, 50, 40}},  // user 5 has 50, rank 5
        {StoreLeaderboardRequest::Friends, 0, 0, {90, 80, 70, 60, 50, 40, 30, 20, 10}},
    };
    // Index 4 holds id 5, the middle of the nine, with entries on both sides.
    OfflineStore& five = *users[4];
    for (const Case& c : cases) {
        // Makes results[0] below the answer to this download.
        answers.results.clear();
        five.WatchCall(five.DownloadLeaderboardEntries(board, c.request, c.start, c.end), &answers);
        five.Pump();
        ASSERT_EQ(answers.results.size(), 1u);
        std::vector<int32_t> scores;
        for (int32_t i = 0; i < answers.results[0].count; ++i) {
            StoreLeaderboardEntry entry{};
            ASSERT_TRUE(five.GetDownloadedLeaderboardEntry(answers.results[0].handle, i, &entry));
            scores.push_back(entry.score);
        }
        EXPECT_EQ(scores, c.scores) << int(c.request) << " " << c.start;
    }
}

}  // namespace
