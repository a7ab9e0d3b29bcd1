// What one client can do to the others through the lobby service: private
// lobbies, invitations, bursts of writes, big lists, queues, caps and ids.
#include <gtest/gtest.h>

#include <set>

#include "platform/store/local/lobby_ids.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_room.h"

namespace {

bool HeardJoinRequest(LobbyRoom& room, uint64_t user, uint64_t lobby, uint64_t inviter) {
    for (const LobbyMessage& m : room.Take(user))
        if (m.kind == LobbyKind::JoinRequest && m.lobby == lobby && m.inviter == inviter)
            return true;
    return false;
}

TEST(LobbyInvitations, APrivateLobbyIsReadAndJoinedOnlyByUsersAMemberInvited) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 5; ++user)
        room.LogOn(user);
    const uint64_t lobby = room.Create(1, StoreLobbyType::Private);
    const uint64_t open = room.Create(5, StoreLobbyType::Public);
    room.TakeAll();

    EXPECT_FALSE(room.Reads(4, lobby)) << "not found by an outsider";
    EXPECT_EQ(room.Join(4, lobby), kLobbyCodeNotInvited);
    EXPECT_EQ(room.Invite(4, 3, lobby), kLobbyCodeNotMember) << "an outsider invites no one";
    EXPECT_FALSE(HeardJoinRequest(room, 3, lobby, 4));
    EXPECT_EQ(room.Join(3, lobby), kLobbyCodeNotInvited) << "nor did its attempt let anyone in";

    EXPECT_EQ(room.Invite(1, 2, lobby), kStoreOk);
    EXPECT_TRUE(HeardJoinRequest(room, 2, lobby, 1)) << "the inviter is named";
    EXPECT_TRUE(room.Reads(2, lobby));
    ASSERT_EQ(room.Join(2, lobby), kStoreOk);
    EXPECT_EQ(room.Invite(2, 3, lobby), kStoreOk) << "any member invites";
    EXPECT_TRUE(HeardJoinRequest(room, 3, lobby, 2));
    EXPECT_EQ(room.Join(3, lobby), kStoreOk);
    EXPECT_FALSE(room.Reads(4, lobby)) << "an invitation lets in whom it names only";
    EXPECT_EQ(room.Invite(1, 4, open), kLobbyCodeNotMember) << "a member of one lobby speaks for no other";

    EXPECT_TRUE(room.Reads(4, open));
    EXPECT_EQ(room.Join(4, open), kStoreOk) << "a public lobby needs no invitation";

    // A command connection that never logged on speaks for no one.
    const int32_t command = room.service.Connect(0x0A0000FFu);
    LobbyMessage invite;
    invite.kind = LobbyKind::Invite;
    invite.user = 4;
    invite.lobby = lobby;
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(invite, bytes);
    ASSERT_TRUE(room.service.Receive(command, bytes.data(), bytes.size()));
    LobbyStreamReader reader;
    reader.Feed(room.service.Outgoing(command)->data(), room.service.Outgoing(command)->size());
    LobbyMessage answer;
    LobbyFault fault;
    ASSERT_EQ(reader.Next(answer, fault), LobbyStreamReader::Step::Message);
    EXPECT_EQ(answer.kind, LobbyKind::InviteResult);
    EXPECT_EQ(answer.code, kLobbyCodeNotMember);
    EXPECT_TRUE(room.service.CloseWhenSent(command));
    EXPECT_FALSE(HeardJoinRequest(room, 4, lobby, 0)) << "the player is not pulled anywhere";
    EXPECT_EQ(room.Join(4, lobby), kLobbyCodeNotInvited);
}

size_t QueuedBytes(LobbyRoom& room, uint64_t user) { return room.service.Outgoing(room.clients.at(user))->size(); }

// The storm: one member's big keys and a burst of ready toggles once cost every
// member of the lobby its connection.
TEST(LobbyWrites, ABurstOfMemberWritesIsToldOncePerPassAndItsExcessIsRefused) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(8);
    room.clock = 10000;

    for (int key = 0; key < 7; ++key)
        room.Write(8, lobby, LobbyWriteKind::MemberData, std::string(kLobbyMaxKey, char('a' + key)),
                   std::string(kLobbyMaxValue, 'x'));
    for (int toggle = 0; toggle < 2000; ++toggle)
        room.Write(8, lobby, LobbyWriteKind::MemberData, "ready", toggle % 2 ? "0" : "1");
    room.service.Pump(room.clock);
    for (uint64_t user = 1; user <= 7; ++user) {
        SCOPED_TRACE(user);
        EXPECT_LT(QueuedBytes(room, user), 64u * 1024) << "one record, not one per change";
        EXPECT_EQ(room.Heard(user), "state data:8");
    }
    const std::vector<LobbyMessage> writer = room.Take(8);
    ASSERT_EQ(writer.size(), 2u + 2007u);
    EXPECT_EQ(writer[0].kind, LobbyKind::LobbyState) << "the change, then every write confirmed";
    EXPECT_EQ(writer.back().kind, LobbyKind::WriteDone);
    EXPECT_TRUE(room.service.TakeDropped().empty()) << "no one is dropped";

    // Twenty changes a second: the seven keys and thirteen toggles, the last "1".
    const LobbyRecordMember& member = room.Record(lobby).members.back();
    EXPECT_EQ(member.data.size(), 8u);
    EXPECT_EQ(member.data.at("ready"), "1");
    size_t refusals = 0;
    for (const std::string& line : room.log)
        refusals += line.find("more than 20 changes a second") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refusals, 1u) << "the log says so once, not once per write";

    room.clock += 500;
    room.Write(8, lobby, LobbyWriteKind::MemberData, "ready", "0");
    room.Take(1);
    EXPECT_EQ(room.Record(lobby).members.back().data.at("ready"), "0") << "credit comes back with time";
}

// A list of fat public lobbies over 4 MiB, more than one queue may hold.
TEST(LobbyLists, AListOfAnySizeGoesOutAPageAtATimeAndTheAskerIsNeverDropped) {
    LobbyRoom room;
    std::vector<uint64_t> made;
    for (uint64_t owner = 1; owner <= 22; ++owner) {
        room.LogOn(owner);
        for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser; ++i) {
            made.push_back(room.Create(owner));
            FillLobbyData(room, owner, made.back());
            room.Take(owner);
        }
    }
    const uint64_t browser = 100;
    room.LogOn(browser);
    LobbyMessage list;
    list.kind = LobbyKind::ListQuery;
    list.call = 7;
    room.Send(browser, list);
    std::vector<uint64_t> states;
    std::vector<uint64_t> answered;
    size_t bytes = 0;
    for (int pass = 0; pass < 1000 && answered.empty(); ++pass) {
        room.clock += 10;
        room.service.Pump(room.clock);
        const size_t queued = QueuedBytes(room, browser);
        ASSERT_LE(queued, LobbyService::kListPageBytes + kLobbyMaxMessage) << "a page at a time";
        bytes += queued;
        for (const LobbyMessage& m : room.Take(browser)) {
            if (m.kind == LobbyKind::LobbyState)
                states.push_back(m.record.lobby);
            if (m.kind == LobbyKind::CallResult)
                answered = m.lobbies;
        }
        if (pass == 0) {
            // A browser that stops reading a while keeps its place.
            room.clock += 2 * LobbyService::kStallMs;
            room.service.Pump(room.clock);
        }
    }
    EXPECT_GT(bytes, size_t(4) << 20);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(answered, made) << "every lobby, in one answer";
    EXPECT_EQ(states, answered) << "each record before the answer";
    EXPECT_TRUE(room.service.TakeDropped().empty());
}

// Others fill three members' queues with the owner's changes: the one that
// reads nothing is dropped once it has not read for a while; one that reads
// slowly keeps its connection past the cap.
TEST(LobbyQueues, TheCapDropsOnlyTheClientThatDoesNotRead) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(4);
    FillLobbyData(room, 1, lobby);
    room.TakeAll();
    std::set<int32_t> dropped;
    size_t slowMost = 0;
    for (int pass = 0; pass < 320; ++pass) {
        room.clock += 10;
        room.Write(1, lobby, LobbyWriteKind::Data, FatKey(0), std::string(kLobbyMaxValue, pass % 2 ? 'a' : 'b'));
        room.service.Pump(room.clock);
        room.Take(1);
        room.Take(2);
        // 3 reads nothing; 4 takes 10,000 bytes a pass.
        const size_t slow = QueuedBytes(room, 4);
        room.service.Sent(room.clients.at(4), std::min<size_t>(slow, 10000));
        slowMost = std::max(slowMost, slow);
        for (int32_t client : room.service.TakeDropped())
            dropped.insert(client);
    }
    EXPECT_GT(slowMost, LobbyService::kMaxQueuedBytes) << "the slow reader went past the cap";
    EXPECT_EQ(dropped, std::set<int32_t>{room.clients.at(3)});
}

TEST(LobbyCaps, EachCapRefusesWithItsOwnCode) {
    std::vector<std::string> log;
    LobbyService service([&log](const std::string& line) { log.push_back(line); });
    auto refusal = [&service](int32_t client) -> int32_t {
        if (!service.CloseWhenSent(client))
            return 0;
        LobbyStreamReader reader;
        reader.Feed(service.Outgoing(client)->data(), service.Outgoing(client)->size());
        LobbyMessage answer;
        LobbyFault fault;
        return reader.Next(answer, fault) == LobbyStreamReader::Step::Message && answer.kind == LobbyKind::Refused
                   ? answer.reason
                   : -1;
    };
    const uint32_t address = 0xC0000201u;
    std::vector<int32_t> held;
    for (size_t i = 0; i < LobbyService::kMaxConnectionsPerAddress; ++i)
        held.push_back(service.Connect(address));
    for (int32_t client : held)
        ASSERT_EQ(refusal(client), 0);
    const int32_t extra = service.Connect(address);
    EXPECT_EQ(refusal(extra), kLobbyCodeAddressFull);
    service.Disconnect(extra);
    service.Disconnect(held.back());
    held.pop_back();
    held.push_back(service.Connect(address));
    EXPECT_EQ(refusal(held.back()), 0) << "a place freed is taken again";

    for (uint32_t other = 1; service.ClientCount() < LobbyService::kMaxConnections; ++other)
        for (size_t i = 0; i < LobbyService::kMaxConnectionsPerAddress && service.ClientCount() < LobbyService::kMaxConnections; ++i)
            ASSERT_EQ(refusal(service.Connect(address + other)), 0);
    EXPECT_EQ(refusal(service.Connect(0x0A000001u)), kLobbyCodeServiceFull);
}

TEST(LobbyCaps, AGreetingNotFinishedInFiveSecondsClosesTheConnection) {
    LobbyRoom room;
    room.clock = 1000;
    room.service.Pump(room.clock);
    room.LogOn(1);
    const int32_t silent = room.service.Connect(0x0A000063u);
    const int32_t half = room.service.Connect(0x0A000064u);
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(LobbyRoom::Hello(2), bytes);
    ASSERT_TRUE(room.service.Receive(half, bytes.data(), bytes.size() - 1));

    room.service.Pump(room.clock + kLobbyGreetingMs - 1);
    EXPECT_TRUE(room.service.TakeDropped().empty());
    room.service.Pump(room.clock + kLobbyGreetingMs);
    std::vector<int32_t> dropped = room.service.TakeDropped();
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, (std::vector<int32_t>{silent, half})) << "the logged-on client stays";
    room.service.Pump(room.clock + 2 * kLobbyGreetingMs);
    EXPECT_TRUE(room.service.TakeDropped().empty()) << "dropped once";
}

TEST(LobbyCaps, LobbiesAreCappedPerUserAndInTotal) {
    LobbyRoom room;
    room.LogOn(1);
    for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser; ++i)
        ASSERT_NE(room.Create(1), 0u);
    LobbyMessage create;
    create.kind = LobbyKind::CreateLobby;
    create.call = 9;
    create.what = uint8_t(StoreLobbyType::Public);
    create.number = 8;
    auto createCode = [&](uint64_t user) {
        room.Send(user, create);
        int32_t code = 0;
        for (const LobbyMessage& m : room.Take(user))
            if (m.kind == LobbyKind::CallResult)
                code = m.code;
        return code;
    };
    EXPECT_EQ(createCode(1), kLobbyCodeUserLobbiesFull);
    room.LogOn(2);
    const uint64_t other = room.Create(2);
    EXPECT_EQ(room.Join(1, other), kLobbyCodeUserLobbiesFull);

    for (uint64_t user = 3; room.service.Lobbies().LobbyCount() < LobbyTable::kMaxLobbies; ++user) {
        room.LogOn(user);
        for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser && room.service.Lobbies().LobbyCount() < LobbyTable::kMaxLobbies; ++i)
            ASSERT_NE(room.Create(user), 0u);
    }
    room.LogOn(99999);
    EXPECT_EQ(createCode(99999), kLobbyCodeLobbiesFull);
}

TEST(LobbySessions, GoneUsersLeaveTheSessionTable) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 300; ++user)
        room.LogOn(user);
    for (uint64_t user = 1; user <= 300; ++user)
        room.service.Disconnect(room.clients.at(user));
    std::string name;
    for (uint64_t user = 1; user <= 300; ++user)
        ASSERT_FALSE(room.service.KnownName(user, name)) << user;
    EXPECT_EQ(room.service.ClientCount(), 0u);
}

TEST(LobbyIds, IdsAreUniqueUnguessableAndGiveEachServiceItsOwnSeeds) {
    LobbyIdSequence ids(LobbyIdKeyFromSystem());
    std::set<uint64_t> seen;
    uint64_t previous = 0;
    size_t adjacent = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint64_t id = ids.Next();
        ASSERT_EQ(id >> 52, LobbyIdSequence::kBase >> 52) << "the online object's id check takes it";
        ASSERT_TRUE(seen.insert(id).second) << "repeated after " << i;
        adjacent += id - previous < 256 || previous - id < 256 ? 1 : 0;
        previous = id;
    }
    EXPECT_LT(adjacent, 10u) << "the next id is not the last plus one";

    // The game's seed folds both halves of its lobby's id.
    auto seed = [](uint64_t id) { return uint32_t(id ^ (id >> 32)); };
    std::set<uint32_t> firstSeeds;
    for (int service = 0; service < 8; ++service) {
        LobbyRoom room;
        room.LogOn(1);
        firstSeeds.insert(seed(room.Create(1)));
    }
    EXPECT_EQ(firstSeeds.size(), 8u) << "each service's first lobby has a seed of its own";

    const LobbyIdKey fixed{1, 2, 3, 4, 5, 6};
    LobbyIdSequence one(fixed);
    LobbyIdSequence two(fixed);
    EXPECT_EQ(one.Next(), two.Next()) << "the key alone decides";
}

// The --list answer a command reads from whatever answers on the port.
TEST(LobbyProtocol, ALobbiesAnswerOutsideItsBoundsIsAFault) {
    auto body = [](uint16_t count, uint8_t type, uint8_t members) {
        std::vector<uint8_t> bytes = {uint8_t(LobbyKind::Lobbies), 0, 0, 0, 0, 0, uint8_t(count), uint8_t(count >> 8)};
        for (uint16_t i = 0; i < count && i < 4; ++i) {
            bytes.insert(bytes.end(), {1, 0, 0, 0, 0, 0, 0, 0, type, members});
            for (uint8_t m = 0; m < members; ++m)
                bytes.insert(bytes.end(), {1, 'n'});
        }
        return bytes;
    };
    const struct {
        std::vector<uint8_t> body;
        LobbyFault fault;
    } cases[] = {
        {body(2, 2, 8), LobbyFault::Ok},
        {body(1, 2, 9), LobbyFault::BadValue},
        {body(1, 4, 1), LobbyFault::BadValue},
        {body(uint16_t(kLobbyMaxShownLobbies + 1), 2, 1), LobbyFault::BadValue},
        {body(5, 2, 1), LobbyFault::BadSize},
    };
    for (const auto& c : cases) {
        LobbyMessage message;
        EXPECT_EQ(ParseLobbyMessage(c.body.data(), c.body.size(), message), c.fault) << c.body.size();
    }
}

}  // namespace
