// What one client can do to the others through the lobby service: private
// lobbies, invitations, bursts of writes, big lists, queues, caps and ids.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/store/local/lobby_ids.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_room.h"

namespace {

// Take hands a message over once, so asking here also uses up whatever else was waiting for the
// user; two questions about one batch cannot be put one after the other. Kind, lobby and inviter
// must all match, which lets a caller tell one inviter's request from another's.
bool HeardJoinRequest(LobbyRoom& room, uint64_t user, uint64_t lobby, uint64_t inviter) {
    for (const LobbyMessage& m : room.Take(user))
        if (m.kind == LobbyKind::JoinRequest && m.lobby == lobby && m.inviter == inviter)
            return true;
    return false;
}

// User 1 owns the private lobby, user 5 the public one, and user 4 is the one no member of the
// private lobby ever invites, up to the last line. Users 2 and 3 are let in one after the other,
// so the refusal to user 4 is checked again with more members inside.
TEST(LobbyInvitations, APrivateLobbyIsReadAndJoinedOnlyByUsersAMemberInvited) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 5; ++user)
        room.LogOn(user);
    const uint64_t lobby = room.Create(1, StoreLobbyType::Private);
    const uint64_t open = room.Create(5, StoreLobbyType::Public);
    // Empties the queues, so that the checks for a join request below see nothing sent while the
    // lobbies were set up.
    room.TakeAll();

    EXPECT_FALSE(room.Reads(4, lobby)) << "not found by an outsider";
    EXPECT_EQ(room.Join(4, lobby), kLobbyCodeNotInvited);
    // A refused invitation is checked from three sides: the code its sender gets, the request that
    // must not reach user 3, and the join that must still fail. The last matters because a service
    // could answer with an error and still have noted the invitation.
    EXPECT_EQ(room.Invite(4, 3, lobby), kLobbyCodeNotMember) << "an outsider invites no one";
    EXPECT_FALSE(HeardJoinRequest(room, 3, lobby, 4));
    EXPECT_EQ(room.Join(3, lobby), kLobbyCodeNotInvited) << "nor did its attempt let anyone in";

    EXPECT_EQ(room.Invite(1, 2, lobby), kStoreOk);
    EXPECT_TRUE(HeardJoinRequest(room, 2, lobby, 1)) << "the inviter is named";
    // Read before user 2 joins: the invitation by itself opens the record. The join after it is an
    // ASSERT because the next invitation is sent by user 2 as a member.
    EXPECT_TRUE(room.Reads(2, lobby));
    ASSERT_EQ(room.Join(2, lobby), kStoreOk);
    EXPECT_EQ(room.Invite(2, 3, lobby), kStoreOk) << "any member invites";
    EXPECT_TRUE(HeardJoinRequest(room, 3, lobby, 2));
    EXPECT_EQ(room.Join(3, lobby), kStoreOk);
    EXPECT_FALSE(room.Reads(4, lobby)) << "an invitation lets in whom it names only";
    // User 1 owns the private lobby but is not in the public one: membership counts for the lobby
    // the invitation names.
    EXPECT_EQ(room.Invite(1, 4, open), kLobbyCodeNotMember) << "a member of one lobby speaks for no other";

    EXPECT_TRUE(room.Reads(4, open));
    EXPECT_EQ(room.Join(4, open), kStoreOk) << "a public lobby needs no invitation";

    // A command connection that never logged on speaks for no one.
    const int32_t command = room.service.Connect(0x0A0000FFu);
    // The invitation goes out with no greeting before it and names user 4 by id. Receive returns
    // true and an answer is queued, unlike a lobby data query before the greeting, for which the
    // log test below expects false.
    LobbyMessage invite;
    invite.kind = LobbyKind::Invite;
    invite.user = 4;
    invite.lobby = lobby;
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(invite, bytes);
    ASSERT_TRUE(room.service.Receive(command, bytes.data(), bytes.size()));
    LobbyStreamReader reader;
    // The queue is read in place, without Sent, so the answer still counts as unsent when
    // CloseWhenSent is asked below: the connection is to be closed, but after its answer has gone
    // out.
    reader.Feed(room.service.Outgoing(command)->data(), room.service.Outgoing(command)->size());
    LobbyMessage answer;
    LobbyFault fault;
    ASSERT_EQ(reader.Next(answer, fault), LobbyStreamReader::Step::Message);
    EXPECT_EQ(answer.kind, LobbyKind::InviteResult);
    EXPECT_EQ(answer.code, kLobbyCodeNotMember);
    EXPECT_TRUE(room.service.CloseWhenSent(command));
    // Looks for inviter 0 because the command connection has no user id to be named by.
    EXPECT_FALSE(HeardJoinRequest(room, 4, lobby, 0)) << "the player is not pulled anywhere";
    EXPECT_EQ(room.Join(4, lobby), kLobbyCodeNotInvited);
}

// For users still connected: Outgoing gives a pointer, and a caller that expects clients to go
// tests it first, as the queue test below does. Counts the bytes not yet taken by Take or Sent.
size_t QueuedBytes(LobbyRoom& room, uint64_t user) { return room.service.Outgoing(room.clients.at(user))->size(); }

// The storm: one member's big keys and a burst of ready toggles once cost every
// member of the lobby its connection.
TEST(LobbyWrites, ABurstOfMemberWritesIsToldOncePerPassAndItsExcessIsRefused) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(8);
    room.clock = 10000;

    // The clock stands still from here to the refill at the end, so the writes draw on one burst
    // of 20. The seven keys differ in their letter, 'a' to 'g', and have the greatest length of
    // key and value; they use 7 credits and leave 13 for the toggles.
    for (int key = 0; key < 7; ++key)
        room.Write(8, lobby, LobbyWriteKind::MemberData, std::string(kLobbyMaxKey, char('a' + key)),
                   std::string(kLobbyMaxValue, 'x'));
    // Even toggles write "1", odd ones "0". Numbers 0 to 12 get through, and 12 is even, so "1" is
    // what stays; 13 to 1999 are refused.
    for (int toggle = 0; toggle < 2000; ++toggle)
        room.Write(8, lobby, LobbyWriteKind::MemberData, "ready", toggle % 2 ? "0" : "1");
    room.service.Pump(room.clock);
    for (uint64_t user = 1; user <= 7; ++user) {
        SCOPED_TRACE(user);
        EXPECT_LT(QueuedBytes(room, user), 64u * 1024) << "one record, not one per change";
        EXPECT_EQ(room.Heard(user), "state data:8");
    }
    const std::vector<LobbyMessage> writer = room.Take(8);
    // Seven keys and 2000 toggles make 2007 confirmations: a refused write gets its WriteDone too,
    // so a client that waits for one is not left waiting. The other 2 match what the other members
    // heard, the record and the notice of member 8's data.
    ASSERT_EQ(writer.size(), 2u + 2007u);
    EXPECT_EQ(writer[0].kind, LobbyKind::LobbyState) << "the change, then every write confirmed";
    EXPECT_EQ(writer.back().kind, LobbyKind::WriteDone);
    EXPECT_TRUE(room.service.TakeDropped().empty()) << "no one is dropped";

    // Twenty changes a second: the seven keys and thirteen toggles, the last "1".
    const LobbyRecordMember& member = room.Record(lobby).members.back();
    // The seven big keys and "ready". The last member in the record is user 8, the last to come
    // in.
    EXPECT_EQ(member.data.size(), 8u);
    EXPECT_EQ(member.data.at("ready"), "1");
    size_t refusals = 0;
    for (const std::string& line : room.log)
        refusals += line.find("more than 20 changes a second") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refusals, 1u) << "the log says so once, not once per write";

    // At 20 changes a second one credit returns in 50 ms, so 500 ms bring back ten, of which the
    // next write needs one.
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
    // Ends on the list's CallResult, or after 1000 passes, which leaves answered empty and fails
    // the comparison below. The browser empties its queue in each pass, so the size measured is
    // what has come since it last read.
    for (int pass = 0; pass < 1000 && answered.empty(); ++pass) {
        room.clock += 10;
        room.service.Pump(room.clock);
        const size_t queued = QueuedBytes(room, browser);
        // A page may run over its size by the message that fills it, hence one whole message on
        // top of the bound.
        ASSERT_LE(queued, LobbyService::kListPageBytes + kLobbyMaxMessage) << "a page at a time";
        bytes += queued;
        for (const LobbyMessage& m : room.Take(browser)) {
            if (m.kind == LobbyKind::LobbyState)
                states.push_back(m.record.lobby);
            if (m.kind == LobbyKind::CallResult)
                answered = m.lobbies;
        }
        // Time jumps by two stall limits once, in the middle of the list. A list begun anew would
        // put records into states twice, and a lost place would leave some out; both show when
        // states is compared with answered.
        if (pass == 0) {
            // A browser that stops reading a while keeps its place.
            room.clock += 2 * LobbyService::kStallMs;
            room.service.Pump(room.clock);
        }
    }
    EXPECT_GT(bytes, size_t(4) << 20);
    // Ids do not rise in the order of creation, while the answer lists them ascending, so made is
    // sorted first. states stays as it came: equal to answered, it shows one record for each
    // lobby, in the same order.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(answered, made) << "every lobby, in one answer";
    EXPECT_EQ(states, answered) << "each record before the answer";
    EXPECT_TRUE(room.service.TakeDropped().empty());
}

// Others once filled members' queues past the cap with their changes. Now a
// whole lobby changing fat data as fast as the service lets each member, for
// half a minute, leaves a member that reads nothing and one that reads slowly
// far below it: no one is dropped for what others sent.
TEST(LobbyQueues, AWholeLobbysChangesFillNoQueueNearTheCap) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(8);
    FillLobbyData(room, 1, lobby);
    room.TakeAll();
    std::set<int32_t> dropped;
    size_t slowMost = 0;
    // Every member changes fat data as fast as the service lets him, for half a minute.
    for (int pass = 0; pass < 3000; ++pass) {
        room.clock += 10;
        // A value must differ from the one before it, or the write would change nothing. The
        // lobby's key gets 'b' and 'a' in turn. A member's key returns after 7 passes, an odd
        // number, so it meets the other letter too: key 'a' is sent 'b' in pass 0 and 'a' in pass
        // 7.
        const std::string value(kLobbyMaxValue, pass % 2 ? 'a' : 'b');
        room.Write(1, lobby, LobbyWriteKind::Data, FatKey(0), value);
        for (uint64_t user = 2; user <= 8; ++user)
            room.Write(user, lobby, LobbyWriteKind::MemberData, std::string(kLobbyMaxKey, char('a' + pass % 7)), value);
        room.service.Pump(room.clock);
        for (uint64_t user : {1, 2, 5, 6, 7, 8})
            if (room.service.Outgoing(room.clients.at(user)))
                room.Take(user);
        // 3 reads nothing; 4 takes 2,000 bytes a pass.
        if (const std::vector<uint8_t>* out = room.service.Outgoing(room.clients.at(4))) {
            // Measured before the bytes are taken, so slowMost is the peak. 2,000 bytes in 10 ms
            // come to 200,000 a second.
            const size_t slow = out->size();
            room.service.Sent(room.clients.at(4), std::min<size_t>(slow, 2000));
            slowMost = std::max(slowMost, slow);
        }
        // TakeDropped hands a dropped client out once, so the ids are gathered over all passes for
        // the check at the end.
        for (int32_t client : room.service.TakeDropped())
            dropped.insert(client);
    }
    const size_t deaf = room.service.Outgoing(room.clients.at(3))->size();
    // This lower bound gives the upper ones their meaning: had the changes stalled, a nearly empty
    // queue would pass them and show nothing.
    EXPECT_GT(deaf, 512u * 1024) << "the changes went on all along";
    EXPECT_LT(deaf, LobbyService::kMaxQueuedBytes * 3 / 4);
    EXPECT_LT(slowMost, deaf);
    EXPECT_TRUE(dropped.empty());
}

TEST(LobbyCaps, EachCapRefusesWithItsOwnCode) {
    std::vector<std::string> log;
    // The service is used directly, without a LobbyRoom, because the test picks the network
    // address of each connection.
    LobbyService service([&log](const std::string& line) { log.push_back(line); });
    // Gives 0 for a connection that is held, the reason for one that is refused, and -1 when a
    // closing connection's first message is not a refusal. Connect returns an id for a refused
    // connection too, since its queue has to carry the answer.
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

    // Fills the service from fresh addresses, the first one above the full one. Both loops ask
    // ClientCount, so the filling stops at the cap exactly, even partway through an address.
    for (uint32_t other = 1; service.ClientCount() < LobbyService::kMaxConnections; ++other)
        for (size_t i = 0; i < LobbyService::kMaxConnectionsPerAddress && service.ClientCount() < LobbyService::kMaxConnections; ++i)
            ASSERT_EQ(refusal(service.Connect(address + other)), 0);
    // A new address with no connection yet: its own cap cannot be the cause, so the code must be
    // the service's.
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
    // All of the greeting but its last byte. An unfinished message is no fault, so Receive returns
    // true, but it buys no time either: this client is dropped together with the silent one.
    ASSERT_TRUE(room.service.Receive(half, bytes.data(), bytes.size() - 1));

    // The limit is tried from both sides: 1 ms short of it no one is dropped, at the limit itself
    // both are.
    room.service.Pump(room.clock + kLobbyGreetingMs - 1);
    EXPECT_TRUE(room.service.TakeDropped().empty());
    room.service.Pump(room.clock + kLobbyGreetingMs);
    std::vector<int32_t> dropped = room.service.TakeDropped();
    // Sorted because the order in which the two are reported is no part of the rule.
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
    // Sends the request itself, because room.Create gives back a lobby id and the checks need the
    // code of the answer.
    auto createCode = [&](uint64_t user) {
        room.Send(user, create);
        int32_t code = 0;
        for (const LobbyMessage& m : room.Take(user))
            if (m.kind == LobbyKind::CallResult)
                code = m.code;
        return code;
    };
    room.clock += 1000;  // past the burst of joins: the cap answers, not the budget
    room.Take(1);
    EXPECT_EQ(createCode(1), kLobbyCodeUserLobbiesFull);
    room.LogOn(2);
    const uint64_t other = room.Create(2);
    room.clock += 1000;
    room.Take(1);
    EXPECT_EQ(room.Join(1, other), kLobbyCodeUserLobbiesFull);

    // Each new user makes lobbies up to his own cap until the table is full. LobbyCount is asked
    // in both loops because the total may be reached in the middle of a user's share.
    for (uint64_t user = 3; room.service.Lobbies().LobbyCount() < LobbyTable::kMaxLobbies; ++user) {
        room.LogOn(user);
        for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser && room.service.Lobbies().LobbyCount() < LobbyTable::kMaxLobbies; ++i)
            ASSERT_NE(room.Create(user), 0u);
    }
    // This user has made no lobby, so his own cap cannot be what refuses him.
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
        // The top 12 bits are fixed, which leaves 52 bits to vary.
        ASSERT_EQ(id >> 52, LobbyIdSequence::kBase >> 52) << "the online object's id check takes it";
        ASSERT_TRUE(seen.insert(id).second) << "repeated after " << i;
        // An unsigned difference below zero wraps to a huge number, so both directions are tried:
        // after 1000, an id of 1005 gives 5 by the first and 995 gives 5 by the second. A plain
        // counter would make nearly every id such a neighbour.
        adjacent += id - previous < 256 || previous - id < 256 ? 1 : 0;
        previous = id;
    }
    EXPECT_LT(adjacent, 10u) << "the next id is not the last plus one";

    // The game's seed folds both halves of its lobby's id.
    auto seed = [](uint64_t id) { return uint32_t(id ^ (id >> 32)); };
    std::set<uint32_t> firstSeeds;
    // Each round starts a new service and takes the seed of its first lobby. Two services that
    // began with the same id would leave fewer than 8 seeds in the set.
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
    // Written by hand, so that the count may disagree with what follows: at most four lobbies are
    // put in, however many are announced. A lobby takes 10 bytes for its id, type and number of
    // members, and 2 for each one-letter name, so body(2, 2, 8) has 8 + 2 * 26 = 60 bytes.
    auto body = [](uint16_t count, uint8_t type, uint8_t members) {
        std::vector<uint8_t> bytes = {uint8_t(LobbyKind::Lobbies), 0, 0, 0, 0, 0, uint8_t(count), uint8_t(count >> 8)};
        for (uint16_t i = 0; i < count && i < 4; ++i) {
            bytes.insert(bytes.end(), {1, 0, 0, 0, 0, 0, 0, 0, type, members});
            for (uint8_t m = 0; m < members; ++m)
                bytes.insert(bytes.end(), {1, 'n'});
        }
        return bytes;
    };
    // The bad values are nine members, a type of 4 and one lobby over the limit. The last row
    // announces 5 lobbies and holds 4, which is a fault of size instead.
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

namespace {

// Each repeatable action of a user: a burst goes through, the next is refused
// with its code and logged once however often it comes, and credit comes back with time.
struct BudgetCase {
    const char* name;
    // How many calls of act go through in a row while the clock stands still.
    int32_t burst;
    int64_t refillMs;  // one more is let through after this long
    // Does it once more (the i-th time) in room's lobby of users 1 to 4; true when it went through.
    std::function<bool(LobbyRoom& room, uint64_t lobby, int32_t i)> act;
};

bool HeardChat(LobbyRoom& room, uint64_t user) {
    bool heard = false;
    for (const LobbyMessage& m : room.Take(user))
        heard = heard || m.kind == LobbyKind::ChatEntry;
    return heard;
}

// Puts 'x' between two zero bytes in front and one at the end. The size must be at least 2, or the
// writes fall outside the vector; at 3, the least used here, just the zeros are left.
std::vector<uint8_t> ChatBytes(size_t size) {
    std::vector<uint8_t> bytes(size, 'x');
    bytes[0] = 0;
    bytes[1] = 0;
    bytes.back() = 0;
    return bytes;
}

const BudgetCase kBudgetCases[] = {
    {"chat lines", 40, 500,
     [](LobbyRoom& room, uint64_t lobby, int32_t) {
         // Lines of 3 bytes leave the byte budget alone, so the number of lines runs out first,
         // after 40.
         room.Chat(2, lobby, ChatBytes(3));
         return HeardChat(room, 1);
     }},
    {"chat bytes", 16, 1000,
     [](LobbyRoom& room, uint64_t lobby, int32_t) {
         // Lines of the greatest size: 16 of them use up the bytes before the 40 lines are
         // reached.
         room.Chat(2, lobby, ChatBytes(kLobbyMaxChat));
         return HeardChat(room, 1);
     }},
    {"invitations sent", 3, 10000,
     [](LobbyRoom& room, uint64_t lobby, int32_t i) {
         // A new guest each time, so that no guest's own limit of 3 is met. The test calls act 3 +
         // 3 + 2 = 8 times, with i from 0 to 7, which takes users 5 to 12.
         const int32_t code = room.Invite(1, 5 + uint64_t(i), lobby);
         // Any other code would also come back as false and pass for the refusal the test waits
         // for; this check makes it show.
         EXPECT_TRUE(code == kStoreOk || code == kLobbyCodeTooFast) << code;
         return code == kStoreOk;
     }},
    {"invitations received", 3, 10000,
     [](LobbyRoom& room, uint64_t lobby, int32_t i) {
         // The reverse: one guest, invited by the four members in turn. In 8 calls each member
         // invites twice, below the sender's limit of 3, so a refusal comes from what user 5 has
         // received.
         const int32_t code = room.Invite(1 + uint64_t(i % 4), 5, lobby);
         EXPECT_TRUE(code == kStoreOk || code == kLobbyCodeTooFast) << code;
         return code == kStoreOk;
     }},
    {"joins", 8, 1000,
     [](LobbyRoom& room, uint64_t lobby, int32_t) {
         const int32_t code = room.Join(5, lobby);
         // Leaves after each try, so that the next join does not come from a member already
         // inside.
         room.Leave(5, lobby);
         room.Take(5);
         EXPECT_TRUE(code == kStoreOk || code == kLobbyCodeTooFast) << code;
         return code == kStoreOk;
     }},
    {"queries", 32, 63, [](LobbyRoom& room, uint64_t lobby, int32_t) { return room.Reads(5, lobby); }},
    {"member data", 20, 50,
     [](LobbyRoom& room, uint64_t lobby, int32_t i) {
         room.Write(2, lobby, LobbyWriteKind::MemberData, "n", std::to_string(i));
         room.Take(2);
         // The second member is user 2. After a refusal the old value stays and so differs from i.
         // count is asked first because at throws when the key is missing.
         return room.Record(lobby).members[1].data.count("n") && room.Record(lobby).members[1].data.at("n") ==
                                                                         std::to_string(i);
     }},
};

TEST(LobbyBudgets, EachActionHasABurstThenARefusalLoggedOnceAndCreditComesBack) {
    for (const BudgetCase& c : kBudgetCases) {
        SCOPED_TRACE(c.name);
        LobbyRoom room;
        const uint64_t lobby = room.Gather(4);
        for (uint64_t user = 5; user <= 12; ++user)
            room.LogOn(user);
        room.TakeAll();
        // Runs on through all the phases, so that an act which makes a guest or a value from it
        // gets a fresh one each time.
        int32_t i = 0;
        for (; i < c.burst; ++i)
            ASSERT_TRUE(c.act(room, lobby, i)) << "the burst, number " << i;
        for (int32_t again = 0; again < 3; ++again)
            EXPECT_FALSE(c.act(room, lobby, i++)) << "over the budget";
        size_t refusals = 0;
        for (const std::string& line : room.log)
            refusals += line.find("refused (code 107)") != std::string::npos ? 1 : 0;
        EXPECT_EQ(refusals, 1u) << "logged once a second at most";
        room.clock += c.refillMs;
        room.service.Pump(room.clock);  // the next pass begins
        EXPECT_TRUE(c.act(room, lobby, i++)) << "credit comes back with time";
        // The refill brings back one credit, and the call before has used it.
        EXPECT_FALSE(c.act(room, lobby, i++));
        EXPECT_TRUE(room.service.TakeDropped().empty()) << "refused, never dropped";
    }
}

// However often a cause of the service's log comes, it is written once a
// second, and what it held back is counted once the second is over; another
// user's line of the kind, and a line of another kind, are written beside it.
TEST(LobbyLog, EachCauseIsWrittenOnceASecondWithACountOfWhatItHeldBack) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(3);
    room.clock = 10000;
    room.TakeAll();
    // The counts below are totals over the whole log, so the lines from setting up the lobby must
    // go first.
    room.log.clear();
    std::vector<uint8_t> query;
    {
        LobbyMessage message;
        message.kind = LobbyKind::LobbyDataQuery;
        message.lobby = lobby;
        WriteLobbyMessage(message, query);
    }
    const auto ask = [&](uint64_t user) {
        ASSERT_TRUE(room.service.Receive(room.clients.at(user), query.data(), query.size()));
    };
    const auto stranger = [&] {
        // Not logged on: dropped, each from an address of its own.
        const int32_t id = room.service.Connect(0x0B000000u + uint32_t(room.log.size()));
        EXPECT_FALSE(room.service.Receive(id, query.data(), query.size()));
        room.service.Disconnect(id);
    };
    const auto count = [&](const std::string& part) {
        return size_t(std::count_if(room.log.begin(), room.log.end(),
                                    [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    };
    // User 2's first request is written; the 19 after it and the one at 900 are held back, 20 in
    // all. Of 5 strangers 1 is written and 4 are held back. At 1300 the two counts are written,
    // adding a line to each cause; user 3 had nothing held back and gets none. The numbers in a
    // row are totals so far, not increases.
    const struct {
        const char* name;
        int64_t at;  // ms after the first step; what a step does counts at the last pass's time
        std::function<void()> act;
        size_t byTwo, byThree, strangers, held;  // lines written so far
    } steps[] = {
        {"user 2 asks 20 times, user 3 once, 5 strangers before greeting",
         0,
         [&] {
             for (int i = 0; i < 20; ++i)
                 ask(2);
             ask(3);
             for (int i = 0; i < 5; ++i)
                 stranger();
         },
         1, 1, 1, 0},
        {"user 2 asks again within the second", 900, [&] { ask(2); }, 1, 1, 1, 0},
        {"the second is over: what each held back is counted", 1300, [] {}, 2, 1, 2, 2},
        {"a quiet second more tells nothing", 2400, [] {}, 2, 1, 2, 2},
        {"user 2 asks once more", 2500, [&] { ask(2); }, 3, 1, 2, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        room.clock = 10000 + step.at;
        step.act();
        room.TakeAll();  // the pass ends
        // The space after the digit keeps user 2 from matching a user 20. The line that counts
        // what was held back names its cause as well, so it is found here too.
        EXPECT_EQ(count("asked for by user 2 "), step.byTwo);
        EXPECT_EQ(count("asked for by user 3 "), step.byThree);
        EXPECT_EQ(count("dropped a connection: a request before the greeting"), step.strangers);
        EXPECT_EQ(count("within a second not written"), step.held);
    }
    EXPECT_EQ(count("(20 lines like this within a second not written)"), 1u) << "user 2's 20 held back";
    EXPECT_EQ(count("(4 lines like this within a second not written)"), 1u) << "the strangers' 4";
}

// A member's chat and changes reach the others at a bounded rate, whatever he
// sends: the honest members' queues stay far below the drop bound.
TEST(LobbyBudgets, AFloodOfChatAndFatWritesFillsNoHonestMembersQueue) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(8);
    size_t most = 0;
    // Ten seconds of flood, passes of 10 ms, while the honest members read nothing.
    for (int32_t pass = 0; pass < 1000; ++pass) {
        // Twenty of the largest lines in a pass make 2,000 a second, where the "chat bytes" row
        // above lets 16 through and then one a second.
        for (int32_t line = 0; line < 20; ++line)
            room.Chat(1, lobby, ChatBytes(kLobbyMaxChat));
        room.Write(1, lobby, LobbyWriteKind::Data, FatKey(size_t(pass) % kLobbyMaxDataKeys),
                   std::string(kLobbyMaxValue, char('a' + pass % 26)));
        room.clock += 10;
        room.service.Pump(room.clock);
        // The sender reads what comes back to him, so his own queue stays out of the test; user 2
        // stands for the members who read nothing.
        room.Take(1);
        most = std::max(most, QueuedBytes(room, 2));
    }
    // The burst and ten seconds of credit. perMinute is divided by 60 first, so a fraction of a
    // second's credit is dropped; the check below allows twice the result.
    const int64_t bound = kMemberBudgets[size_t(MemberAction::FanOutByte)].burst +
                          kMemberBudgets[size_t(MemberAction::FanOutByte)].perMinute / 60 * 10;
    EXPECT_LE(most, size_t(2 * bound)) << "about what one member may send the others in ten seconds";
    EXPECT_LT(most, LobbyService::kMaxQueuedBytes / 2);
    EXPECT_TRUE(room.service.TakeDropped().empty());
}

}  // namespace
