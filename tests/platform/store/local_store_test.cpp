/*
 * Drives LocalStore through its public calls, first with no lobby service to reach and then with
 * several stores in one process logged on to a service run by the test. A request returns a call
 * handle, the handle is given to WatchCall, and the result arrives when Pump runs. Without a
 * service the store must still start and answer its requests, each with a failure of its kind.
 * With one, the tests pump the stores in turn and compare what each has heard with what its
 * getters say. Waits go through conditions with a time limit, since a change made by one store
 * reaches the others some pumps later.
 */
#include "platform/store/local/local_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

namespace {

class Answers final : public IStoreCallTarget {
public:
    // Copies of the results in the order of delivery, so a test can check both how many calls were
    // answered and how.
    std::vector<StoreResult> results;
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { results.push_back(result); }
};

class LocalStoreTest : public ::testing::Test {
protected:
    // Comes first because data takes its path from it; the folder is also the last of the members
    // to go.
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv profileName{"KELTO_STORE_PROFILE", "local"};
    // No service: none answers on this port and none is started.
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    ScopedEnv port{"KELTO_LOBBY_PORT", std::to_string(UnusedTcpPort())};
};

TEST_F(LocalStoreTest, TheLocalUserComesFromTheProfile) {
    // Loaded before the store exists, from the same environment. The id is then already on disk,
    // and Start has to come up with that one and not make another.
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
    // One above the user's own id stands for somebody this store has not met: the name falls back
    // to "Unknown", and the request for it returns false.
    EXPECT_EQ(store.GetUserName(profile.userId + 1), "Unknown");
    EXPECT_FALSE(store.RequestUserInformation(profile.userId + 1, true)) << "nobody to ask";
    store.Shutdown();
    EXPECT_FALSE(store.IsLoggedOn());
}

TEST_F(LocalStoreTest, AnUnusableProfileFailsTheStart) {
    // Replaces the fixture's profile name for this test. The name is refused by the profile load,
    // and Start has to pass that on by returning false.
    ScopedEnv bad("KELTO_STORE_PROFILE", "../x");
    LocalStore store;
    EXPECT_FALSE(store.Start());
    EXPECT_FALSE(store.IsLoggedOn());
}

TEST_F(LocalStoreTest, ServicesNotOfferedAnswerLikeAFailedRequest) {
    LocalStore store;
    ASSERT_TRUE(store.Start());
    Answers answers;
    // Each of these requests gets a handle other than 0 even though no service is there. The
    // failure comes later as a result, so callers need just one path for answers.
    const StoreCall calls[] = {
        store.CreateLobby(StoreLobbyType::Private, 4),
        store.JoinLobby(77),
        store.RequestLobbyList(),
        store.FindLeaderboard("board"),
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
    // Nothing may be delivered from within WatchCall. Results wait for Pump, so a caller is not
    // called back while it is still setting up.
    EXPECT_TRUE(answers.results.empty());
    store.Pump();
    ASSERT_EQ(answers.results.size(), std::size(calls));
    // Failure shows in a different field for each kind: a lobby list has count 0, a leaderboard
    // that was sought or written to has flag 0, and the rest carry a code other than kStoreOk.
    // Downloaded entries are let through without a check of their content.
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
    // Starts at 5 so that the 0 expected below proves the call writes the size even when it
    // returns false.
    uint32_t size = 5;
    EXPECT_FALSE(store.IsPacketAvailable(&size, 0));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(store.SendPacket(1, "x", 1, StoreSendType::Reliable, 0));
    EXPECT_FALSE(store.RequestLobbyData(77));
    EXPECT_EQ(store.GetLobbyData(77, "state"), "");
    EXPECT_EQ(store.GetSubscribedItemCount(), 0u);
}

}  // namespace

namespace {

// What one store heard, in order.
class Heard final : public IStoreEvents, public IStoreCallTarget {
public:
    std::vector<StoreLobbyDataUpdate> data;
    std::vector<StoreLobbyMembersChange> members;
    std::vector<StoreLobbyChatMessage> chat;
    std::vector<StoreResult> results;
    // Runs inside the delivery, after the result has been recorded. Tests use it to read the store
    // at that very moment, which shows whether lobby data is already in place when the answer
    // comes.
    std::function<void(const StoreResult&)> onResult;
    void OnLobbyDataUpdate(const StoreLobbyDataUpdate& event) override { data.push_back(event); }
    void OnLobbyMembersChange(const StoreLobbyMembersChange& event) override { members.push_back(event); }
    void OnUserChange(const StoreUserChange&) override {}
    void OnSessionRequest(const StoreSessionRequest&) override {}
    void OnLobbyChatMessage(const StoreLobbyChatMessage& event) override { chat.push_back(event); }
    void OnSessionFailure(const StoreSessionFailure&) override {}
    void OnItemSubscribed(const StoreItemSubscription&) override {}
    void OnItemUnsubscribed(const StoreItemSubscription&) override {}
    void OnLobbyJoinRequest(const StoreLobbyJoinRequest&) override {}
    void OnOverlayChange(const StoreOverlayChange&) override {}
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override {
        results.push_back(result);
        if (onResult)
            onResult(result);
    }
};

// Stores of several users in this process, logged on to a service of the test's own.
class LocalStoreLobbies : public ::testing::Test {
protected:
    // After a fatal failure in SetUp gtest leaves out the test body, so no store is opened against
    // a service that did not come up.
    void SetUp() override { ASSERT_TRUE(service.Ready()); }
    // Starts one more user. The two variables hold just for this call, which is enough because the
    // store is made and started within it; another profile name gives another user. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value. The reference stays
    // good when later calls grow the vector, since the stores themselves live behind unique_ptr.
    // Store and listener share an index, so heard[1] belongs to the second store opened.
    LocalStore& Open(const std::string& profile) {
        ScopedEnv name("KELTO_STORE_PROFILE", profile);
        ScopedEnv port("KELTO_LOBBY_PORT", std::to_string(service.port));
        stores.push_back(std::make_unique<LocalStore>());
        heard.push_back(std::make_unique<Heard>());
        LocalStore& store = *stores.back();
        EXPECT_TRUE(store.Start());
        EXPECT_TRUE(store.IsLoggedOn());
        store.SetEventListener(heard.back().get());
        return store;
    }
    // Pumps every store until done holds (at most seconds).
    template <typename Done>
    bool PumpUntil(Done done, double seconds = 5) {
        return WaitFor(
            [&] {
                // The stores share this thread, so one that waits for another gets on only if both
                // are pumped. The condition is tested after each round and may run many times,
                // which matters when it has effects of its own, such as sending.
                for (auto& store : stores)
                    store->Pump();
                return done();
            },
            seconds);
    }
    // The first three stores opened in a public lobby of the first's; 0 when one did not get in.
    uint64_t GatherThree() {
        // Needs three stores opened before. They join one after the other, so the first owns the
        // lobby and the second is the next in line, which the tests of ending and removal rely on.
        const uint64_t lobby = Await(*stores[0], stores[0]->CreateLobby(StoreLobbyType::Public, 4), *heard[0]).id;
        for (size_t i : {1, 2})
            if (Await(*stores[i], stores[i]->JoinLobby(lobby), *heard[i]).code != kStoreOk)
                return 0;
        return lobby;
    }
    // Waits for one more result than the listener had before and returns the latest. It does not
    // compare handles, so a store may have just one call open at a time. When the wait runs out,
    // the test is marked as failed and an empty result is returned.
    StoreResult Await(LocalStore& store, StoreCall call, Heard& into) {
        const size_t before = into.results.size();
        store.WatchCall(call, &into);
        EXPECT_TRUE(PumpUntil([&] { return into.results.size() > before; }));
        return into.results.size() > before ? into.results.back() : StoreResult{};
    }

    // The order matters: the service takes the folder's path and starts with the environment
    // already set. The stores are declared below it, so they are destroyed while the service is
    // still there.
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    LobbyServiceRun service{home.path(), 30};
    std::vector<std::unique_ptr<LocalStore>> stores;
    std::vector<std::unique_ptr<Heard>> heard;
};

TEST_F(LocalStoreLobbies, AMadeLobbyIsReadableAtOnceAndAJoinerReadsItsDataAndMembersWithTheAnswer) {
    LocalStore& a = Open("a");
    LocalStore& b = Open("b");
    Heard& aHeard = *heard[0];
    Heard& bHeard = *heard[1];
    uint64_t ownerSeen = 0;
    // Reads the owner during delivery of the result. A look after Await would also pass if the
    // store filled in the lobby a little later.
    aHeard.onResult = [&](const StoreResult& result) { ownerSeen = a.GetLobbyOwner(result.id); };
    const StoreResult made = Await(a, a.CreateLobby(StoreLobbyType::Private, 12), aHeard);
    ASSERT_EQ(made.code, kStoreOk);
    const uint64_t lobby = made.id;
    EXPECT_EQ(ownerSeen, a.GetLocalUserId()) << "owner and member when the result arrives";
    // Twelve places were asked for and eight are given: a limit that is too high is lowered and
    // does not make the call fail.
    EXPECT_EQ(a.GetLobbyMemberLimit(lobby), 8);

    ASSERT_TRUE(a.SetLobbyData(lobby, "levelName", "Arena"));
    EXPECT_EQ(a.GetLobbyData(lobby, "levelName"), "Arena") << "the owner reads its own write at once";
    // The bound of a value from both sides: 255 bytes are taken, 256 are refused, and after the
    // refusal the earlier value is still there.
    const std::string longest(255, 'v');
    EXPECT_TRUE(a.SetLobbyData(lobby, "tag", longest.c_str()));
    EXPECT_FALSE(a.SetLobbyData(lobby, "tag", std::string(256, 'w').c_str())) << "longer is refused";
    EXPECT_EQ(a.GetLobbyData(lobby, "tag"), longest);
    // Writes the service takes in one pass are told as one change.
    ASSERT_TRUE(PumpUntil([&] { return !aHeard.data.empty(); }))
        << "the owner hears of its own writes too";

    std::string dataAtJoin;
    int32_t countAtJoin = 0;
    // Runs for each of b's results, the refused join included. The accepted join overwrites both
    // variables, and they are compared right after it, before a later answer can change them.
    bHeard.onResult = [&](const StoreResult& result) {
        dataAtJoin = b.GetLobbyData(result.id, "levelName");
        countAtJoin = b.GetLobbyMemberCount(result.id);
    };
    EXPECT_EQ(Await(b, b.JoinLobby(lobby), bHeard).code, kStoreNotAllowed) << "a private lobby is not joined by its id";
    ASSERT_TRUE(a.SetLobbyType(lobby, StoreLobbyType::Public));
    // b is not a member yet and is sent nothing unasked, so it asks again in each pass until the
    // name has arrived.
    ASSERT_TRUE(PumpUntil([&] { return b.RequestLobbyData(lobby) && b.GetLobbyData(lobby, "levelName") == "Arena"; }));
    const StoreResult joined = Await(b, b.JoinLobby(lobby), bHeard);
    ASSERT_EQ(joined.code, kStoreOk) << "a public lobby is";
    EXPECT_EQ(dataAtJoin, "Arena");
    EXPECT_EQ(countAtJoin, 2);
    EXPECT_EQ(b.GetLobbyData(lobby, "tag"), longest) << "byte-exact";
    EXPECT_EQ(b.GetLobbyOwner(lobby), a.GetLocalUserId());
    // Members are listed in the order they joined: the maker at index 0, the joiner at 1.
    EXPECT_EQ(b.GetLobbyMemberByIndex(lobby, 0), a.GetLocalUserId());
    EXPECT_EQ(b.GetLobbyMemberByIndex(lobby, 1), b.GetLocalUserId());
    // b had the member list with its answer, but a hears of the newcomer through the service and
    // needs some pumps first.
    ASSERT_TRUE(PumpUntil([&] { return a.GetLobbyMemberCount(lobby) == 2; }));
    EXPECT_TRUE(a.Transport()->HasPeerPort(b.GetLocalUserId())) << "the member's port came with the list";
    EXPECT_TRUE(b.Transport()->HasPeerPort(a.GetLocalUserId()));

    // A write by a member who is not the owner returns false and leaves his own copy as it was, so
    // he does not see a value that nobody else has.
    EXPECT_FALSE(b.SetLobbyData(lobby, "levelName", "Mine")) << "not the owner";
    EXPECT_FALSE(b.SetLobbyJoinable(lobby, false));
    EXPECT_EQ(b.GetLobbyData(lobby, "levelName"), "Arena");
    // Member data is the member's own to write, owner or not, and the others read it by his user
    // id.
    b.SetLobbyMemberData(lobby, "ready", "1");
    ASSERT_TRUE(PumpUntil([&] { return a.GetLobbyMemberData(lobby, b.GetLocalUserId(), "ready") == "1"; }));

    // Listed only once public; the list's data is readable with its answer.
    const size_t beforePrivate = bHeard.data.size();
    ASSERT_TRUE(a.SetLobbyType(lobby, StoreLobbyType::Private));
    // Waits until b has heard of another change before it asks for the list. Asked at once, the
    // request could reach the service ahead of a's change and be answered from the old state.
    ASSERT_TRUE(PumpUntil([&] { return bHeard.data.size() > beforePrivate; }));
    EXPECT_EQ(Await(b, b.RequestLobbyList(), bHeard).count, 0);
    const size_t updates = bHeard.data.size();
    ASSERT_TRUE(a.SetLobbyType(lobby, StoreLobbyType::Public));
    ASSERT_TRUE(PumpUntil([&] { return bHeard.data.size() > updates; })) << "a type change is told too";
    const StoreResult list = Await(b, b.RequestLobbyList(), bHeard);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(b.GetLobbyByIndex(0), lobby);
    // An index past the end gives 0, which is no lobby.
    EXPECT_EQ(b.GetLobbyByIndex(1), 0u);
    const size_t beforeClosing = bHeard.data.size();
    // Joinable is a switch beside the type: the lobby stays public and still drops out of the
    // list.
    ASSERT_TRUE(a.SetLobbyJoinable(lobby, false));
    ASSERT_TRUE(PumpUntil([&] { return bHeard.data.size() > beforeClosing; }));
    EXPECT_EQ(Await(b, b.RequestLobbyList(), bHeard).count, 0) << "closed lobbies leave the list";
}

// Packets go between the members of a lobby only, sealed with the keys the
// service hands each two of them; a change of the member set brings new keys
// and the members' packets go on.
TEST_F(LocalStoreLobbies, PacketsGoBetweenMembersOnlyAndOnAcrossNewKeys) {
    LocalStore& a = Open("a");
    LocalStore& b = Open("b");
    LocalStore& c = Open("c");
    const uint64_t lobby = Await(a, a.CreateLobby(StoreLobbyType::Public, 4), *heard[0]).id;
    ASSERT_EQ(Await(b, b.JoinLobby(lobby), *heard[1]).code, kStoreOk);
    // Sending opens a session, so packets both ways need no accept.
    const auto exchange = [&](LocalStore& from, LocalStore& to, const std::string& text) {
        // sent makes sure the reliable text goes out once: SendPacket is tried in each pass until
        // it is accepted, and the short circuit then leaves it out. got stays true once the text
        // has come.
        bool sent = false, got = false;
        const bool arrived = PumpUntil([&] {
            sent = sent || from.SendPacket(to.GetLocalUserId(), text.data(), uint32_t(text.size()),
                                           StoreSendType::Reliable, 0);
            // The other side sends too, which opens the session from its end. These packets use
            // channel 1, so they cannot be taken for the text on channel 0.
            to.SendPacket(from.GetLocalUserId(), "o", 1, StoreSendType::Unreliable, 1);
            char buffer[64] = {};
            uint32_t size = 0;
            uint64_t sender = 0;
            // Empties channel 0 and looks for the right sender and the right text, so a packet
            // left from an earlier exchange does not count. The texts must fit the 64 bytes of the
            // buffer.
            while (to.ReadPacket(buffer, sizeof buffer, &size, &sender, 0))
                got = got || (sender == from.GetLocalUserId() && std::string(buffer, size) == text);
            // Throws away what came on channel 1, so the helper packets of many passes do not pile
            // up.
            while (from.ReadPacket(buffer, sizeof buffer, &size, &sender, 1)) {
            }
            return got;
        });
        return arrived;
    };
    EXPECT_TRUE(exchange(a, b, "a to b"));
    EXPECT_TRUE(exchange(b, a, "b to a"));
    // c, in no lobby with a, learns neither his port nor a key: nothing of his goes.
    c.RequestUserInformation(a.GetLocalUserId(), false);
    // Here the wait is meant to run out. That something does not happen can only be shown by
    // watching for a while, so this costs a full second.
    EXPECT_FALSE(PumpUntil([&] { return c.Transport()->HasPeerPort(a.GetLocalUserId()); }, 1));
    EXPECT_FALSE(c.SendPacket(a.GetLocalUserId(), "c", 1, StoreSendType::Reliable, 0)) << "not a member";
    ASSERT_EQ(Await(c, c.JoinLobby(lobby), *heard[2]).code, kStoreOk);
    EXPECT_TRUE(exchange(a, b, "a to b after c came")) << "the stream goes on under the new key";
    EXPECT_TRUE(exchange(c, a, "c to a"));
    EXPECT_TRUE(exchange(b, c, "b to c"));
    b.LeaveLobby(lobby);
    // a must have heard that b left before the last exchange, so that it runs with the smaller
    // member set.
    ASSERT_TRUE(PumpUntil([&] { return a.GetLobbyMemberCount(lobby) == 2; }));
    EXPECT_TRUE(exchange(a, c, "a to c after b left"));
}

TEST_F(LocalStoreLobbies, ChatEchoesToTheSenderAndTheLast64AreReadable) {
    LocalStore& a = Open("a");
    LocalStore& b = Open("b");
    const uint64_t lobby = Await(a, a.CreateLobby(StoreLobbyType::Public, 4), *heard[0]).id;
    ASSERT_EQ(Await(b, b.JoinLobby(lobby), *heard[1]).code, kStoreOk);
    // A chat message is two bytes, then the text, then a terminating zero. The length 3 in the
    // second call covers "\0\0x" without the literal's own terminator, so the last byte is 'x' and
    // the message is refused.
    EXPECT_FALSE(b.SendLobbyChatMessage(lobby, "\0\0", 2)) << "under 3 bytes";
    EXPECT_FALSE(b.SendLobbyChatMessage(lobby, "\0\0x", 3)) << "no terminator";
    // Two members one after the other: each stays within what one may say at once.
    for (int i = 0; i < 70; ++i) {
        // Waits for b's 35 lines before a begins. The service takes lines from two connections in
        // no fixed order, and the check below needs line i to be the i-th one heard.
        if (i == 35) {
            ASSERT_TRUE(PumpUntil([&] { return heard[0]->chat.size() == 35; }));
        }
        // The two zero bytes are built as a string of their own, since a literal would end at the
        // first of them. The size plus one sends the terminator of c_str along.
        const std::string text = std::string(2, '\0') + "line " + std::to_string(i);
        ASSERT_TRUE((i < 35 ? b : a).SendLobbyChatMessage(lobby, text.c_str(), int32_t(text.size() + 1)));
    }
    ASSERT_TRUE(PumpUntil([&] { return heard[0]->chat.size() == 70 && heard[1]->chat.size() == 70; }))
        << "the sender hears its own lines";
    for (int i = 0; i < 70; ++i) {
        char buffer[300] = {};
        uint64_t sender = 0;
        const int32_t size = a.GetLobbyChatEntry(lobby, heard[0]->chat[size_t(i)].chatId, &sender, buffer, 300);
        if (i < 70 - kLobbyChatKept) {
            EXPECT_EQ(size, 0) << i;
        } else {
            EXPECT_EQ(std::string(buffer + 2), "line " + std::to_string(i));
            EXPECT_EQ(sender, (i < 35 ? b : a).GetLocalUserId());
        }
    }
}

TEST_F(LocalStoreLobbies, AnEndedMembersLobbiesLetItGoWithinASecondAndTheNextMemberOwns) {
    LocalStore& a = Open("a");
    LocalStore& b = Open("b");
    LocalStore& c = Open("c");
    const uint64_t lobby = GatherThree();
    ASSERT_NE(lobby, 0u);
    const uint64_t aId = a.GetLocalUserId();
    // Taken before Shutdown, so the time covers the whole way from the end of a to the news at b.
    // PumpUntil would wait five seconds; the limit of one second is checked separately.
    const auto ended = std::chrono::steady_clock::now();
    a.Shutdown();
    ASSERT_TRUE(PumpUntil([&] { return !heard[1]->members.empty() && heard[1]->members.back().changedUser == aId; }));
    EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::seconds(1));
    EXPECT_EQ(heard[1]->members.back().change, kStoreMemberDisconnected);
    // b joined second, so the lobby passes to it. c learns of this in its own time and is
    // therefore waited for.
    EXPECT_EQ(b.GetLobbyOwner(lobby), b.GetLocalUserId());
    ASSERT_TRUE(PumpUntil([&] { return c.GetLobbyOwner(lobby) == b.GetLocalUserId(); }));
    EXPECT_TRUE(b.SetLobbyData(lobby, "state", "waiting")) << "the new owner writes";
}

TEST_F(LocalStoreLobbies, TheOwnerRemovesAMemberWhoHearsItAndReadsTheLobbyNoMore) {
    LocalStore& a = Open("a");
    LocalStore& b = Open("b");
    LocalStore& c = Open("c");
    const uint64_t lobby = GatherThree();
    ASSERT_NE(lobby, 0u);
    // Both must know of all three members first. Otherwise the refusals below could come from a
    // member not yet known and say nothing about who may remove whom.
    ASSERT_TRUE(PumpUntil([&] { return a.GetLobbyMemberCount(lobby) == 3 && b.GetLobbyMemberCount(lobby) == 3; }));
    const uint64_t aId = a.GetLocalUserId(), cId = c.GetLocalUserId();
    EXPECT_FALSE(b.RemoveLobbyMember(lobby, cId)) << "only the owner";
    EXPECT_FALSE(a.RemoveLobbyMember(lobby, aId)) << "never the owner himself";
    ASSERT_TRUE(a.RemoveLobbyMember(lobby, cId));
    // Searches the whole list, because joins were heard before. changedBy and the kind of change
    // together tell a removal by the owner from a member who left by himself.
    const auto removedHeard = [&](const Heard& h) {
        return std::any_of(h.members.begin(), h.members.end(), [&](const StoreLobbyMembersChange& m) {
            return m.lobbyId == lobby && m.changedUser == cId && m.changedBy == aId && m.change == kStoreMemberRemoved;
        });
    };
    ASSERT_TRUE(PumpUntil([&] { return removedHeard(*heard[1]) && removedHeard(*heard[2]); }))
        << "the others and the removed one hear who removed whom";
    EXPECT_EQ(c.GetLobbyMemberCount(lobby), 0) << "the removed one keeps no copy of a lobby he is out of";
    EXPECT_EQ(b.GetLobbyMemberCount(lobby), 2);
    EXPECT_EQ(a.GetLobbyMemberCount(lobby), 2);
    // The list closes up after a removal and keeps its order, so b is still at index 1.
    EXPECT_EQ(b.GetLobbyMemberByIndex(lobby, 1), b.GetLocalUserId());
    EXPECT_FALSE(c.SetLobbyData(lobby, "state", "waiting"));
}

}  // namespace
