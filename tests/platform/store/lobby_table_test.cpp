// The lobby service's lobbies and chat, driven through the service's own
// message handling without sockets: each user is a logged-on connection whose
// outgoing bytes are read back as messages.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_room.h"

namespace {

// The rows run in order against one lobby, so a row starts from what the earlier ones left: "the
// same again" is quiet because the row before it already stored "waiting". An accepted change
// sends both members the record and then an update, while a refused or unchanged write gives the
// writer a bare "done" and the other user nothing.
TEST(LobbyTable, OnlyTheOwnerWritesAndEveryChangeIsToldToEveryMemberOnce) {
    LobbyRoom room;
    room.LogOn(1);
    room.LogOn(2);
    const uint64_t lobby = room.Create(1);
    ASSERT_NE(lobby, 0u);
    EXPECT_EQ(room.Record(lobby).owner, 1u);
    ASSERT_EQ(room.Join(2, lobby), kStoreOk);
    // Drops what logging on, creating and joining queued, so that the first row hears nothing but
    // its own write.
    room.TakeAll();

    // In the heard text, "data:0" is an update about the lobby itself and "data:2" one about
    // member 2. "done" is the writer's own answer and comes last, after the news of his change.
    const struct {
        const char* name;
        uint64_t writer;
        LobbyWriteKind what;
        std::string key, value;
        int32_t number;
        const char* ownerHears;   // user 1
        const char* memberHears;  // user 2
    } cases[] = {
        {"owner's data", 1, LobbyWriteKind::Data, "state", "waiting", 0, "state data:0 done", "state data:0"},
        {"the same again", 1, LobbyWriteKind::Data, "state", "waiting", 0, "done", ""},
        {"a 255-byte value", 1, LobbyWriteKind::Data, "name", std::string(255, 'n'), 0, "state data:0 done",
         "state data:0"},
        {"a member's lobby data", 2, LobbyWriteKind::Data, "state", "hacked", 0, "", "done"},
        {"a member's limit", 2, LobbyWriteKind::Limit, "", "", 2, "", "done"},
        {"a member's type", 2, LobbyWriteKind::Type, "", "", 0, "", "done"},
        {"a member's joinable", 2, LobbyWriteKind::Joinable, "", "", 0, "", "done"},
        {"a member's slot", 2, LobbyWriteKind::Data, "slot0", "2", 0, "", "done"},
        {"a member's ready", 2, LobbyWriteKind::MemberData, "ready", "1", 0, "state data:2", "state data:2 done"},
        {"ready unchanged", 2, LobbyWriteKind::MemberData, "ready", "1", 0, "", "done"},
        {"owner's limit", 1, LobbyWriteKind::Limit, "", "", 5, "state data:0 done", "state data:0"},
        {"an empty value unsets", 1, LobbyWriteKind::Data, "name", "", 0, "state data:0 done", "state data:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken before the write, to hold a refused write against afterwards.
        const LobbyRecord before = room.Record(lobby);
        room.Write(c.writer, lobby, c.what, c.key, c.value, c.number);
        EXPECT_EQ(room.Heard(1), c.ownerHears);
        EXPECT_EQ(room.Heard(2), c.memberHears);
        // Member data is the one kind user 2 may write here. His other rows still get "done", so
        // the answer does not tell a refusal from success, and the record itself has to be
        // compared.
        if (c.writer == 2 && c.what != LobbyWriteKind::MemberData) {
            EXPECT_EQ(room.Record(lobby).data, before.data) << "refused and unchanged";
            EXPECT_EQ(room.Record(lobby).limit, before.limit);
            EXPECT_EQ(room.Record(lobby).type, before.type);
            EXPECT_EQ(room.Record(lobby).joinable, before.joinable);
        }
    }
    // The end state sums up the rows: "hacked" never replaced "waiting", the empty value erased
    // "name" instead of storing an empty string, and the limit is the owner's 5, not the member's
    // 2. User 2 is members[1] because he joined second.
    EXPECT_EQ(room.Record(lobby).data.at("state"), "waiting");
    EXPECT_EQ(room.Record(lobby).data.count("name"), 0u);
    EXPECT_EQ(room.Record(lobby).members[1].data.at("ready"), "1");
    EXPECT_EQ(room.Record(lobby).limit, 5);
}

TEST(LobbyTable, EightMembersAtMostAndClosedOrPrivateLobbiesAreNotListed) {
    LobbyRoom room;
    // Eight users fill the first lobby; 9 and 10 stay free to own the private lobby and the small
    // one.
    for (uint64_t user = 1; user <= 10; ++user)
        room.LogOn(user);
    const uint64_t open = room.Create(1, StoreLobbyType::Public, 20);
    EXPECT_EQ(room.Record(open).limit, 8) << "whatever the owner asks for";
    for (uint64_t user = 2; user <= 8; ++user)
        ASSERT_EQ(room.Join(user, open), kStoreOk) << user;
    EXPECT_EQ(room.Join(9, open), kStoreLobbyFull) << "the ninth";
    // The lobby is full at this point, so being a member already has to count before the limit
    // does; otherwise user 3 would be told it is full.
    EXPECT_EQ(room.Join(3, open), kStoreOk) << "a member joining again stays one member";
    EXPECT_EQ(room.Record(open).members.size(), 8u);

    const uint64_t hidden = room.Create(9, StoreLobbyType::Private, 4);
    // With a limit of 1 the owner fills the lobby alone. It is still listed below, as is the one
    // with eight of eight: being full does not take a lobby off the list, being private or closed
    // does.
    const uint64_t small = room.Create(10, StoreLobbyType::Public, 1);
    EXPECT_EQ(room.List(2), (std::vector<uint64_t>{std::min(open, small), std::max(open, small)})) << "in id order";
    // The private lobby has one member of four, so a full lobby cannot be the reason for this
    // refusal.
    EXPECT_EQ(room.Join(2, hidden), kLobbyCodeNotInvited) << "a private lobby is not joined by its id alone";
    EXPECT_EQ(room.Join(2, small), kStoreLobbyFull);
    room.Write(10, small, LobbyWriteKind::Joinable, "", "", 0);
    EXPECT_EQ(room.List(2), (std::vector<uint64_t>{open}));
    // Raising the limit to 2 first makes room, so the next join can fail for the closed lobby
    // alone. With the limit still 1, the answer could be that it is full.
    room.Write(10, small, LobbyWriteKind::Limit, "", "", 2);
    EXPECT_EQ(room.Join(2, small), kStoreNotAllowed) << "closed";
    room.Write(10, small, LobbyWriteKind::Joinable, "", "", 1);
    EXPECT_EQ(room.Join(2, small), kStoreOk);
    EXPECT_EQ(room.Join(2, 0x0110000000000999ull), kStoreNotFound);
    // Ids the online object's lobby check takes: universe 1, kind 4, the rest free.
    for (uint64_t id : {open, hidden, small})
        EXPECT_EQ(id >> 52, 0x014u);
}

TEST(LobbyTable, TheMemberPresentLongestBecomesOwnerAndTheLastToLeaveEndsTheLobby) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 4; ++user)
        room.LogOn(user);
    const uint64_t lobby = room.Create(1);
    // The joining order 3, 2, 4 differs from the order of the ids, so the test can tell the member
    // present longest (3) from the one with the lowest id (2).
    for (uint64_t user : {3, 2, 4})
        ASSERT_EQ(room.Join(user, lobby), kStoreOk);
    room.TakeAll();
    room.Leave(1, lobby);
    EXPECT_EQ(room.Record(lobby).owner, 3u) << "joined before 2";
    // "members:1/2" reads as user 1 with change 2, a leave; a lost connection shows as 4 and a
    // removal as 8. "data:0" follows because the owner changed.
    EXPECT_EQ(room.Heard(2), "state members:1/2 data:0") << "every member hears of the new owner";
    EXPECT_EQ(room.Heard(1), "") << "the leaver hears nothing more";
    room.TakeAll();
    // A process that ends loses its connection: removed and reported as disconnected.
    room.service.Disconnect(room.clients.at(3));
    room.clients.erase(3);
    EXPECT_EQ(room.Record(lobby).owner, 2u);
    EXPECT_EQ(room.Heard(4), "state members:3/4 data:0");
    room.TakeAll();
    std::vector<uint64_t> order;
    // The members left keep their joining order, 2 before 4, which is what decides the next owner.
    for (const LobbyRecordMember& member : room.Record(lobby).members)
        order.push_back(member.user);
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 4}));
    room.Leave(4, lobby);
    EXPECT_EQ(room.Heard(2), "state members:4/2") << "no new owner, no data update";
    room.Leave(2, lobby);
    EXPECT_EQ(room.service.Lobbies().LobbyCount(), 0u);
    // User 2 is in no lobby now but still connected, so he can ask. The query for an ended lobby
    // is answered with a failure rather than left without an answer.
    LobbyMessage query;
    query.kind = LobbyKind::LobbyDataQuery;
    query.lobby = lobby;
    room.Send(2, query);
    const std::vector<LobbyMessage> answer = room.Take(2);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].kind, LobbyKind::LobbyData);
    EXPECT_EQ(answer[0].success, 0) << "no such lobby";
}

// The rows share one lobby of users 1 to 4, owned by 1. The first six asks must change nothing, so
// that user 3 is still there for the seventh to remove; the last two start from the three members
// left.
TEST(LobbyTable, OnlyTheOwnerRemovesAMemberAndTheRemovedOneHearsItFromHim) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(4);
    // The odd ids would hit a real member if read carelessly: "3x" gives 3 to a parser that stops
    // at the first non-digit, and 18446744073709551619 is 2 to the 64th plus 3, which wraps round
    // to 3.
    const struct {
        const char* name;
        uint64_t asker;
        std::string removed;
        const char* askerHears;
        const char* bystanderHears;  // user 4, never removed
        size_t members;             // after the ask
        bool told;                  // user 3 hears that he was removed
    } cases[] = {
        {"a member asks", 2, "3", "done", "", 4, false},
        {"the owner removes himself", 1, "1", "done", "", 4, false},
        {"no member of the lobby", 1, "9", "done", "", 4, false},
        {"an id with more after it", 1, "3x", "done", "", 4, false},
        {"no id", 1, "", "done", "", 4, false},
        {"an id past 64 bits", 1, "18446744073709551619", "done", "", 4, false},
        {"the owner removes a member", 1, "3", "state members:3/8 done", "state members:3/8", 3, true},
        {"the same one again", 1, "3", "done", "", 3, false},
        {"the removed one asks", 3, "2", "done", "", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that a log line found below was written by this row's ask.
        room.log.clear();
        room.Write(c.asker, lobby, LobbyWriteKind::RemoveMember, "", c.removed);
        // User 3's messages are taken raw because their fields are checked below. When he is the
        // asker they are left in place for Heard, since reading them here would use up the "done"
        // it expects.
        const std::vector<LobbyMessage> removedHears = c.asker == 3 ? std::vector<LobbyMessage>{} : room.Take(3);
        EXPECT_EQ(room.Heard(c.asker), c.askerHears);
        EXPECT_EQ(room.Heard(4), c.bystanderHears);
        EXPECT_EQ(room.Record(lobby).members.size(), c.members);
        EXPECT_EQ(room.Record(lobby).owner, 1u);
        if (c.told) {
            // He is told without the lobby's record: he reads it no more.
            ASSERT_EQ(removedHears.size(), 1u);
            EXPECT_EQ(removedHears[0].kind, LobbyKind::MembersChange);
            EXPECT_EQ(removedHears[0].member, 3u);
            EXPECT_EQ(removedHears[0].changedBy, 1u) << "who removed him";
            EXPECT_EQ(removedHears[0].change, kStoreMemberRemoved);
            EXPECT_NE(std::find(room.log.begin(), room.log.end(),
                                "user 3 was removed from lobby " + std::to_string(lobby) + " by its owner 1"),
                      room.log.end());
        } else {
            EXPECT_TRUE(removedHears.empty()) << "nothing changed";
        }
        if (c.asker == 2) {
            EXPECT_NE(std::find(room.log.begin(), room.log.end(),
                                "user 2 may not change lobby " + std::to_string(lobby) + ": it is not the owner"),
                      room.log.end());
        }
    }
    // Out of it: his member data is his no more; he joins again only as anyone may.
    room.Write(3, lobby, LobbyWriteKind::MemberData, "ready", "1");
    EXPECT_EQ(room.Heard(3), "done");
    EXPECT_EQ(room.Heard(1), "");
    // Being removed is no ban: the same user gets back in at once, under the rules that hold for
    // anyone.
    EXPECT_EQ(room.Join(3, lobby), kStoreOk) << "a public, joinable lobby";
}

// A chat message is a kind byte, a team byte, the text and a closing 0. That makes three bytes the
// shortest, an empty text, and the longest accepted here is 256 with the 0 counted in.
TEST(LobbyTable, ChatReachesEveryMemberWithTheSenderAndMalformedMessagesAreRefused) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 3; ++user)
        room.LogOn(user);
    const uint64_t lobby = room.Create(1);
    ASSERT_EQ(room.Join(2, lobby), kStoreOk);
    room.TakeAll();
    const struct {
        const char* name;
        uint64_t sender;
        std::vector<uint8_t> bytes;
        bool delivered;
    } cases[] = {
        {"a line", 2, {0, 0, 'h', 'i', 0}, true},
        {"the shortest", 1, {0, 0, 0}, true},
        {"two bytes", 1, {0, 0}, false},
        {"no terminator", 1, {0, 0, 'x'}, false},
        {"from outside the lobby", 3, {0, 0, 'x', 0}, false},
        {"256 bytes", 1, [] {
             // All 256 bytes are 'a' but the last, so the kind byte is 'a' too, neither 0 nor 1,
             // and the message still reaches both members.
             std::vector<uint8_t> bytes(256, 'a');
             bytes.back() = 0;
             return bytes;
         }(), true},
    };
    // Chat ids count delivered messages from 0 and a refused one uses up no id: the first two rows
    // get 0 and 1, three are refused, and the 256-byte one gets 2.
    int32_t nextId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room.Chat(c.sender, lobby, c.bytes);
        // The sender is among the hearers and gets his own line back with its id.
        for (uint64_t user : {1, 2}) {
            const std::vector<LobbyMessage> heard = room.Take(user);
            ASSERT_EQ(heard.size(), c.delivered ? 1u : 0u);
            if (c.delivered) {
                EXPECT_EQ(heard[0].chatId, nextId);
                EXPECT_EQ(heard[0].user, c.sender);
                EXPECT_EQ(heard[0].chat, c.bytes);
            }
        }
        // User 3 is logged on but never joins, so he hears neither the members' lines nor his own
        // attempt.
        EXPECT_TRUE(room.Take(3).empty());
        nextId += c.delivered ? 1 : 0;
    }
}

// A team line goes by the teams the members published, whatever the sender
// claims; a line to everyone still reaches everyone.
TEST(LobbyTable, ATeamLineReachesOnlyTheSenderAndTheMembersOfHisPublishedTeam) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 5; ++user)
        room.LogOn(user);
    const uint64_t lobby = room.Create(1);
    for (uint64_t user = 2; user <= 5; ++user)
        ASSERT_EQ(room.Join(user, lobby), kStoreOk);
    // User 4 publishes no team (a game's team 0); user 5 publishes one that is no team.
    room.Write(1, lobby, LobbyWriteKind::MemberData, "team", "1");
    room.Write(2, lobby, LobbyWriteKind::MemberData, "team", "1");
    room.Write(3, lobby, LobbyWriteKind::MemberData, "team", "2");
    // 256 does not fit the one team byte of a chat message. Cut down to a byte it would be 0, and
    // user 5 would wrongly share team 0 with user 4, who published nothing.
    room.Write(5, lobby, LobbyWriteKind::MemberData, "team", "256");
    room.TakeAll();
    // Kind 1 is a team line and kind 0 a line to everyone, whose team byte is ignored: user 3
    // sends 0, 2 and all five hear it. A team line whose team is not the sender's published one
    // reaches nobody, not even himself.
    const struct {
        const char* name;
        uint64_t sender;
        uint8_t kind, team;
        std::vector<uint64_t> hearers;
    } cases[] = {
        {"team 1", 1, 1, 1, {1, 2}},
        {"team 2, alone in it", 3, 1, 2, {3}},
        {"no team published", 4, 1, 0, {4}},
        {"to everyone", 3, 0, 2, {1, 2, 3, 4, 5}},
        {"claims another team", 1, 1, 2, {}},
        {"claims a team unpublished", 4, 1, 1, {}},
        {"published no team", 5, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room.Chat(c.sender, lobby, {c.kind, c.team, 'h', 'i', 0});
        // Reading all five users also empties their queues for the next row.
        for (uint64_t user = 1; user <= 5; ++user) {
            const bool hears = std::find(c.hearers.begin(), c.hearers.end(), user) != c.hearers.end();
            EXPECT_EQ(room.Take(user).size(), hears ? 1u : 0u) << "user " << user;
        }
    }
}

TEST(LobbyTable, MessagesOutsideTheBoundsAreFaults) {
    const auto fault = [](const std::vector<uint8_t>& body) {
        LobbyMessage message;
        return ParseLobbyMessage(body.data(), body.size(), message);
    };
    // The writer puts four bytes ahead of the body which the parser does not take, so they are cut
    // off here.
    const auto body = [](LobbyMessage m) {
        std::vector<uint8_t> bytes;
        WriteLobbyMessage(m, bytes);
        return std::vector<uint8_t>(bytes.begin() + 4, bytes.end());
    };
    LobbyMessage state;
    state.kind = LobbyKind::LobbyState;
    // Lobby 6 with a limit of 4, owned by its one member, user 2. It has to parse first, so that
    // each fault below comes from the one thing changed in it.
    state.record = {6, 2, 4, 2, 1, {{2, 1, {}}}, {}};
    ASSERT_EQ(fault(body(state)), LobbyFault::Ok);
    LobbyMessage m = state;
    m.record.owner = 3;
    EXPECT_EQ(fault(body(m)), LobbyFault::BadRecord) << "an owner who is no member";
    m = state;
    m.record.members.push_back({2, 1, {}});
    EXPECT_EQ(fault(body(m)), LobbyFault::BadRecord) << "a member twice";
    std::vector<uint8_t> nine = body(state);
    // The limit comes after two leading bytes and two 8-byte ids, at offset 18. Nine is one more
    // than a lobby may hold.
    nine[2 + 16] = 9;  // the limit
    EXPECT_EQ(fault(nine), LobbyFault::BadRecord);
    LobbyMessage write;
    write.kind = LobbyKind::LobbyWrite;
    write.lobby = 6;
    write.what = 1;
    write.key = "k";
    write.value = "v";
    // The body ends with the value's text, so its last byte is the "v" that is overwritten with 0.
    std::vector<uint8_t> zero = body(write);
    zero.back() = 0;
    EXPECT_EQ(fault(zero), LobbyFault::BadText) << "a 0 byte in a value";
    write.key = "";
    EXPECT_EQ(fault(body(write)), LobbyFault::BadText) << "no key";
    // One past the last write kind. The key is still empty here, yet the fault is the unknown kind
    // and not the missing key.
    write.what = uint8_t(LobbyWriteKind::RemoveMember) + 1;
    write.value = "3";
    EXPECT_EQ(fault(body(write)), LobbyFault::BadValue) << "no such write";
    write.what = uint8_t(LobbyWriteKind::RemoveMember);
    EXPECT_EQ(fault(body(write)), LobbyFault::Ok) << "a removal names no key";
    LobbyMessage change;
    change.kind = LobbyKind::MembersChange;
    change.lobby = 6;
    change.member = 3;
    change.changedBy = 2;
    change.change = kStoreMemberRemoved;
    EXPECT_EQ(fault(body(change)), LobbyFault::Ok);
    // The next bit after 8, the change for a removal.
    change.change = 16;
    EXPECT_EQ(fault(body(change)), LobbyFault::BadValue) << "no such change";
    LobbyMessage chat;
    chat.kind = LobbyKind::ChatSend;
    chat.lobby = 6;
    // An empty chat's body ends in its two-byte length, which is replaced by 1, 1: 257 in either
    // byte order, one more than allowed. As 257 bytes really follow, the fault is the bound and
    // not a body cut short.
    std::vector<uint8_t> long_ = body(chat);
    long_.resize(long_.size() - 2);
    long_.push_back(1);
    long_.push_back(1);  // 257 bytes said
    long_.resize(long_.size() + 257, 'a');
    EXPECT_EQ(fault(long_), LobbyFault::BadText);
}

// Whenever a lobby's member set changes, each two members get a key of their
// own, both the same, new, and nobody else any.
TEST(LobbyTable, EachTwoMembersGetAFreshKeyOfTheirOwnWheneverTheMemberSetChanges) {
    LobbyRoom room;
    for (uint64_t user = 1; user <= 5; ++user)
        room.LogOn(user);
    const uint64_t lobby = room.Create(1);
    // User 5 sits alone in a lobby of his own, to show that changes in the first lobby give him no
    // key.
    const uint64_t elsewhere = room.Create(5);
    ASSERT_NE(elsewhere, 0u);
    // Keys from all earlier steps, so that reuse is caught even when two members stay together
    // through several changes.
    std::set<LinkKey> seen;
    // Sends the bare request and reads no answer, which leaves the keys it causes queued for the
    // loop below.
    const auto send = [&](uint64_t user, LobbyKind kind) {
        LobbyMessage message;
        message.kind = kind;
        message.call = 1;
        message.lobby = lobby;
        room.Send(user, message);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        std::set<uint64_t> members;
    };
    const Step steps[] = {
        {"2 joins", [&] { send(2, LobbyKind::JoinLobby); }, {1, 2}},
        {"3 joins", [&] { send(3, LobbyKind::JoinLobby); }, {1, 2, 3}},
        {"4 joins", [&] { send(4, LobbyKind::JoinLobby); }, {1, 2, 3, 4}},
        {"2 leaves", [&] { send(2, LobbyKind::LeaveLobby); }, {1, 3, 4}},
        {"the owner's process ends",
         [&] {
             room.service.Disconnect(room.clients.at(1));
             room.clients.erase(1);
         },
         {3, 4}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // user -> member -> the key message user got for his link with member
        std::map<uint64_t, std::map<uint64_t, LobbyMessage>> got;
        // Goes through all connected users, not just members, so that a key sent to user 5 or to
        // the one who just left is noticed.
        for (const auto& [user, client] : room.clients) {
            for (const LobbyMessage& m : room.Take(user)) {
                if (m.kind != LobbyKind::LinkKey)
                    continue;
                EXPECT_TRUE(step.members.count(user)) << "user " << user << " is no member";
                EXPECT_TRUE(step.members.count(m.member)) << "a key for a link with " << m.member;
                EXPECT_NE(m.member, user);
                EXPECT_EQ(m.lobby, lobby);
                EXPECT_NE(m.session, 0u);
                EXPECT_TRUE(got[user].emplace(m.member, m).second) << "one key per link";
            }
        }
        std::set<LinkKey> now;
        for (uint64_t user : step.members) {
            EXPECT_EQ(got[user].size(), step.members.size() - 1) << "user " << user;
            for (const auto& [member, m] : got[user]) {
                // Looking up the other end may add an empty entry to the outer map while an inner
                // one is being walked; std::map keeps existing entries in place, so the walk goes
                // on.
                ASSERT_TRUE(got[member].count(user)) << user << " and " << member;
                const LobbyMessage& other = got[member].at(user);
                EXPECT_EQ(other.linkKey, m.linkKey) << "both ends of the link hold one key";
                EXPECT_EQ(other.keyNumber, m.keyNumber);
                EXPECT_EQ(seen.count(m.linkKey), 0u) << "a key of an earlier member set";
                now.insert(m.linkKey);
            }
        }
        // A set holds equal keys once, so two links sharing a key would make it too small. Four
        // members make 4 * 3 / 2 = 6 links and need six keys.
        EXPECT_EQ(now.size(), step.members.size() * (step.members.size() - 1) / 2) << "a key per link";
        // Added only after the whole step is checked: both ends hold the same key, so adding it at
        // the first end would make the second look like reuse.
        seen.insert(now.begin(), now.end());
    }
}

// However much churns within one pass of the service (joins, leaves, new
// endpoints, writes), each member hears the lobby's record once and gets at
// most one key per link, then every event of the pass in order.
TEST(LobbyTable, ChurnWithinAPassIsToldAsOneRecordAndOneReKeyPerLobby) {
    LobbyRoom room;
    const uint64_t lobby = room.Gather(3);
    // Users 4 to 7 keep the token their datagrams show.
    std::map<uint64_t, LobbyNonce> tokens;
    // These users log on by hand, in the order the service needs: connect, hello, a proof made
    // from the challenge, and then the token arrives among the answers.
    for (uint64_t user = 4; user <= 7; ++user) {
        room.clients[user] = room.service.Connect(0x0A000000u + uint32_t(user));
        const LobbyMessage hello = LobbyRoom::Hello(user);
        room.Send(user, hello);
        const std::vector<LobbyMessage> challenge = room.Take(user);
        ASSERT_EQ(challenge.size(), 1u);
        room.Send(user, TestLobbyProof(TestLobbyKey(user), challenge[0], user, hello.session));
        for (const LobbyMessage& m : room.Take(user))
            if (m.kind == LobbyKind::UdpToken)
                tokens[user] = m.nonce;
        ASSERT_EQ(tokens.count(user), 1u);
    }
    const auto send = [&](uint64_t user, LobbyKind kind) {
        LobbyMessage message;
        message.kind = kind;
        message.call = 9;
        message.lobby = lobby;
        room.Send(user, message);
    };
    const auto show = [&](uint64_t user) {
        // The datagram carries the user's token and comes from the address his connection was
        // given, here in network byte order, with a port of his own.
        const std::vector<uint8_t> hello = MakeLobbyUdpHello(tokens.at(user));
        room.service.ReceiveDatagram(hello.data(), hello.size(), htonl(0x0A000000u + uint32_t(user)),
                                     uint16_t(50000 + user));
    };
    // Eight joins and eight leaves make 16 events but no key, as the member set ends as it began.
    // Three joins give each of six members five keys. In the fourth pass the owner's two writes
    // count as one data event, so with the leave and user 6's write there are three, and five
    // members get four keys each.
    const struct {
        const char* name;
        std::function<void()> churn;
        std::set<uint64_t> members;  // after the pass
        size_t records, keyed;       // per member: records, and links given a key
        size_t events;               // membership and data events per member
    } passes[] = {
        {"7 joins and leaves eight times",
         [&] {
             for (int i = 0; i < 8; ++i) {
                 send(7, LobbyKind::JoinLobby);
                 send(7, LobbyKind::LeaveLobby);
             }
         },
         {1, 2, 3}, 1, 0, 16},
        {"4, 5 and 6 join",
         [&] {
             for (uint64_t user : {4, 5, 6})
                 send(user, LobbyKind::JoinLobby);
         },
         {1, 2, 3, 4, 5, 6}, 1, 5, 3},
        {"4, 5 and 6 show where their datagrams come from",
         [&] {
             for (uint64_t user : {4, 5, 6})
                 show(user);
         },
         {1, 2, 3, 4, 5, 6}, 1, 0, 0},
        {"5 leaves, the owner writes twice and 6 once",
         [&] {
             send(5, LobbyKind::LeaveLobby);
             room.Write(1, lobby, LobbyWriteKind::Data, "state", "one");
             room.Write(1, lobby, LobbyWriteKind::Data, "state", "two");
             room.Write(6, lobby, LobbyWriteKind::MemberData, "ready", "1");
         },
         {1, 2, 3, 4, 6}, 1, 4, 3},
        {"a quiet pass", [] {}, {1, 2, 3, 4, 6}, 0, 0, 0},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        pass.churn();
        for (uint64_t user : pass.members) {
            size_t records = 0, keyed = 0, events = 0;
            bool recordFirst = true;
            for (const LobbyMessage& m : room.Take(user)) {
                records += m.kind == LobbyKind::LobbyState && m.record.lobby == lobby ? 1 : 0;
                keyed += m.kind == LobbyKind::LinkKey ? 1 : 0;
                if (m.kind == LobbyKind::MembersChange || m.kind == LobbyKind::LobbyData) {
                    events++;
                    // Turns false if an event comes before the record or after a second one, and
                    // stays false for the rest of this user's messages.
                    recordFirst = recordFirst && records == 1;
                }
            }
            EXPECT_EQ(records, pass.records) << "user " << user;
            EXPECT_EQ(keyed, pass.keyed) << "user " << user;
            EXPECT_EQ(events, pass.events) << "user " << user;
            EXPECT_TRUE(recordFirst) << "user " << user << " hears the events after the record";
        }
        // Holds the table's member list against the service's own record, since the counts above
        // are read for the listed users alone.
        std::set<uint64_t> members;
        for (const LobbyRecordMember& member : room.Record(lobby).members)
            members.insert(member.user);
        EXPECT_EQ(members, pass.members);
    }
}

}  // namespace
