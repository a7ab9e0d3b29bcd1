/*
 * Keeps the lobbies in memory and decides who may make, join, read and change them. A change is
 * applied to its record at once, but the news of it is gathered: Create, Join, Leave and Write
 * mark the lobby through Tell or `changed` and queue replies in `answers` and `confirmed`, and
 * these wait until Flush is called. Flush sends records with their events first, then answers,
 * then write confirmations, so a member has the new record before hearing that a call is done.
 * Chat, Query and SendListed send directly instead. Outgoing records are copies in which Stamp
 * fills in or blanks the addresses. No lock is taken, so calls must come one at a time.
 */
#include "platform/store/local/lobby_table.h"

#include <algorithm>
#include <charconv>

#include "platform/store/store.h"

namespace {

std::string Id(uint64_t id) { return std::to_string(id); }

}  // namespace

namespace {

// Zero, negative and too large limits all become the maximum: 4 stays 4, while 0, -1 and 12 give
// kLobbyMaxMembers.
int32_t ClampLimit(int32_t limit) {
    // Eight players at most, whatever the owner asks for.
    return limit <= 0 || limit > kLobbyMaxMembers ? kLobbyMaxMembers : limit;
}

// Returns true only if the map really changed, so that writing the same text twice causes no
// second round of messages. `outcome` is touched only when a new key finds the map full; in the
// other cases the caller's value stands.
bool SetValue(LobbyValues& values, size_t maximum, const std::string& key, const std::string& text,
              LobbyWriteOutcome& outcome) {
    auto value = values.find(key);
    if (text.empty()) {
        // An empty value reads as an unset key.
        if (value == values.end())
            return false;
        values.erase(value);
        return true;
    }
    if (value != values.end()) {
        if (value->second == text)
            return false;
        value->second = text;
        return true;
    }
    // Only a new key is held to the maximum. In a full map existing keys can still be overwritten
    // or erased.
    if (values.size() >= maximum) {
        outcome = LobbyWriteOutcome::TooManyKeys;
        return false;
    }
    values.emplace(key, text);
    return true;
}

// The member a removal names; 0 for a value that is no whole decimal id.
uint64_t RemovedUser(const std::string& value) {
    // from_chars stops at the first character that is no digit, so the end must be checked too:
    // "12" gives 12, but "12x" parses 12, stops early and gives 0. Empty text and numbers beyond
    // 64 bits report an error and also give 0.
    uint64_t user = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), user);
    return error == std::errc() && end == value.data() + value.size() ? user : 0;
}

}  // namespace

// Applies one write to the record and tells nobody; LobbyTable::Write does that from the outcome.
// Membership is checked before ownership, so an outsider gets NotMember and a plain member who
// tries an owner's write gets NotOwner.
LobbyWriteOutcome ApplyLobbyWrite(LobbyRecord& record, uint64_t user, const LobbyMessage& write) {
    LobbyRecordMember* member = nullptr;
    for (LobbyRecordMember& m : record.members)
        if (m.user == user)
            member = &m;
    if (!member)
        return LobbyWriteOutcome::NotMember;
    const LobbyWriteKind what = LobbyWriteKind(write.what);
    // Member data is the one kind open to every member, and it goes to the writer's own entry, so
    // nobody can write the data of another.
    if (what != LobbyWriteKind::MemberData && record.owner != user)
        return LobbyWriteOutcome::NotOwner;
    // Stays Unchanged for a write that has no effect: a key or value that does not fit, a type out
    // of range, a kind the switch does not know, or a value already set. SetValue may turn it into
    // TooManyKeys.
    LobbyWriteOutcome outcome = LobbyWriteOutcome::Unchanged;
    bool changed = false;
    switch (what) {
    case LobbyWriteKind::Data:
        changed = LobbyKeyValueFits(write.key, write.value) &&
                  SetValue(record.data, kLobbyMaxDataKeys, write.key, write.value, outcome);
        break;
    case LobbyWriteKind::MemberData:
        changed = LobbyKeyValueFits(write.key, write.value) &&
                  SetValue(member->data, kLobbyMaxMemberKeys, write.key, write.value, outcome);
        break;
    case LobbyWriteKind::Limit: {
        // A limit below the present number of members removes nobody. Join compares with >=, so it
        // merely lets no one else in until enough have left.
        const int32_t limit = ClampLimit(write.number);
        changed = record.limit != limit;
        record.limit = limit;
        break;
    }
    case LobbyWriteKind::Type:
        // The range is checked on the full number before the cast to one byte; otherwise 256 would
        // wrap to 0 and pass as a type.
        if (write.number >= 0 && write.number <= int32_t(StoreLobbyType::Invisible)) {
            changed = record.type != uint8_t(write.number);
            record.type = uint8_t(write.number);
        }
        break;
    case LobbyWriteKind::Joinable: {
        // Any number other than 0 is stored as 1, so that writing 5 after 1 does not count as a
        // change.
        const uint8_t joinable = write.number != 0 ? 1 : 0;
        changed = record.joinable != joinable;
        record.joinable = joinable;
        break;
    }
    case LobbyWriteKind::RemoveMember: {
        // Never the owner himself: a lobby always keeps one.
        const uint64_t removed = RemovedUser(write.value);
        const auto found = std::find_if(record.members.begin(), record.members.end(),
                                        [removed](const LobbyRecordMember& m) { return m.user == removed; });
        // The writer is known to be the owner here, so comparing with `user` protects the owner.
        // Since he stays, a removal can't empty the member list, which SendTold relies on.
        changed = removed != user && found != record.members.end();
        if (changed)
            record.members.erase(found);
        break;
    }
    }
    return changed ? LobbyWriteOutcome::Changed : outcome;
}

bool LobbyTable::IsMember(const LobbyRecord& record, uint64_t user) {
    return std::any_of(record.members.begin(), record.members.end(),
                       [user](const LobbyRecordMember& member) { return member.user == user; });
}

// Counts by walking all lobbies; there is no index by user that would have to be kept in step with
// joins and removals.
size_t LobbyTable::Memberships(uint64_t user) const {
    size_t count = 0;
    for (const auto& [id, lobby] : lobbies)
        count += IsMember(lobby.record, user) ? 1 : 0;
    return count;
}

bool LobbyTable::ShareLobby(uint64_t one, uint64_t other) const {
    return std::any_of(lobbies.begin(), lobbies.end(), [&](const auto& entry) {
        return IsMember(entry.second.record, one) && IsMember(entry.second.record, other);
    });
}

// The pointer leads into the table itself, so it must not be kept over a call that can end the
// lobby, such as Leave. The record is the raw one, not passed through Stamp.
const LobbyRecord* LobbyTable::Find(uint64_t lobby) const {
    auto found = lobbies.find(lobby);
    return found == lobbies.end() ? nullptr : &found->second.record;
}

// Marks the lobby for the next Flush. Without a message only the record goes out, which is enough
// for a new lobby or a changed endpoint. A causer is listed once however often he acts, so he pays
// for the record once per flush, but for each of his events separately.
void LobbyTable::Tell(Lobby& lobby, const LobbyMessage* message, uint64_t causer) {
    told.insert(lobby.record.lobby);
    if (std::find(lobby.causers.begin(), lobby.causers.end(), causer) == lobby.causers.end())
        lobby.causers.push_back(causer);
    if (message)
        lobby.events.emplace_back(causer, *message);
}

// Sends keys, then the record, then the events, so that a member reads an event with the record it
// speaks of already at hand. One flush sends a single record for a lobby however many changes it
// covers.
void LobbyTable::SendTold(Lobby& lobby) {
    HandOutKeys(lobby);
    LobbyMessage state;
    state.kind = LobbyKind::LobbyState;
    state.record = lobby.record;
    Stamp(state.record, lobby.record.owner);  // every reader is a member
    // Can't wrap below zero: Leave erases a lobby with its last member, and the owner can't be
    // removed by a write, so at least one member is present.
    const size_t others = lobby.record.members.size() - 1;
    if (charge && others > 0) {
        // Each whose action the record tells pays for it, as if he alone had changed it.
        std::vector<uint8_t> bytes;
        // The charge is the written size times the members other than one. With 4 members and a
        // record of 200 bytes, each causer pays 200 * 3 = 600, so two causers pay 600 each rather
        // than sharing it.
        WriteLobbyMessage(state, bytes);
        for (uint64_t causer : lobby.causers)
            charge(causer, bytes.size() * others);
        for (const auto& [causer, message] : lobby.events) {
            bytes.clear();
            WriteLobbyMessage(message, bytes);
            charge(causer, bytes.size() * others);
        }
    }
    for (const LobbyRecordMember& member : lobby.record.members) {
        send(member.user, state);
        for (const auto& [causer, message] : lobby.events)
            send(member.user, message);
    }
    lobby.events.clear();
    lobby.causers.clear();
}

// `member` is either a user or the lobby's own id, which stands for the data of the lobby itself.
// Such a change is put down to the owner, since the lobby id is no user who could be charged.
void LobbyTable::TellData(Lobby& lobby, uint64_t member) {
    LobbyMessage update;
    update.kind = LobbyKind::LobbyData;
    update.lobby = lobby.record.lobby;
    update.member = member;
    update.success = 1;
    Tell(lobby, &update, member == lobby.record.lobby ? lobby.record.owner : member);
}

void LobbyTable::TellMembers(Lobby& lobby, uint64_t user, uint8_t change) {
    LobbyMessage message;
    message.kind = LobbyKind::MembersChange;
    message.lobby = lobby.record.lobby;
    message.member = user;
    message.changedBy = user;
    message.change = change;
    Tell(lobby, &message, user);
}

// Queues the result of a call instead of sending it. Flush sends the answers after the records, so
// whoever made or joined a lobby has its record when the result arrives.
void LobbyTable::Answer(uint64_t user, uint64_t call, LobbyCallKind what, int32_t code, uint64_t lobby) {
    LobbyMessage result;
    result.kind = LobbyKind::CallResult;
    result.call = call;
    result.what = uint8_t(what);
    result.code = code;
    result.lobby = lobby;
    answers.emplace_back(user, result);  // after the record it answers for
}

// A public lobby may be read by anyone, any other type only by its members and those on its
// invited list. Join and Query both decide by this.
bool LobbyTable::MayRead(const Lobby& lobby, uint64_t user) const {
    return lobby.record.type == uint8_t(StoreLobbyType::Public) || IsMember(lobby.record, user) ||
           std::find(lobby.invited.begin(), lobby.invited.end(), user) != lobby.invited.end();
}

void LobbyTable::Create(uint64_t user, uint16_t port, uint64_t call, uint8_t type, int32_t limit) {
    // The first limit that is reached gives the code, so a full table is reported even to a user
    // who has also used up his own lobbies.
    const int32_t refusal = lobbies.size() >= kMaxLobbies                ? kLobbyCodeLobbiesFull
                            : Memberships(user) >= kMaxLobbiesPerUser ? kLobbyCodeUserLobbiesFull
                                                                      : kStoreOk;
    if (refusal != kStoreOk) {
        log("no lobby made for user " + Id(user) + ": " + LobbyCodeText(refusal));
        Answer(user, call, LobbyCallKind::Created, refusal, 0);
        return;
    }
    uint64_t id = ids.Next();
    while (lobbies.count(id))
        id = ids.Next();  // only after the counter went all the way round
    Lobby& lobby = lobbies[id];
    lobby.record.lobby = id;
    lobby.record.owner = user;
    lobby.record.limit = ClampLimit(limit);
    lobby.record.type = type;
    // The maker is the first member as well as the owner. The port given here stays in the stored
    // record; Stamp overwrites it in the copies that are sent.
    lobby.record.members.push_back({user, port, {}});
    log("lobby " + Id(id) + " made by user " + Id(user) + " for " + std::to_string(lobby.record.limit));
    Tell(lobby, nullptr, user);
    Answer(user, call, LobbyCallKind::Created, kStoreOk, id);
}

std::vector<uint64_t> LobbyTable::Listable() const {
    std::vector<uint64_t> listed;
    for (const auto& [id, lobby] : lobbies) {
        if (lobby.record.type != uint8_t(StoreLobbyType::Public) || !lobby.record.joinable)
            continue;
        // Checked after the filter, so lobbies that are not public or not joinable use up no
        // places in the list.
        if (listed.size() >= kLobbyMaxListed)
            break;
        listed.push_back(id);
    }
    return listed;
}

std::vector<uint64_t> LobbyTable::Ids(size_t limit) const {
    std::vector<uint64_t> ids;
    for (auto lobby = lobbies.begin(); lobby != lobbies.end() && ids.size() < limit; ++lobby)
        ids.push_back(lobby->first);
    return ids;
}

// Checks the conditions of Listable again, because a lobby may have ended, closed or changed its
// type since its id was listed. False means that nothing was sent.
bool LobbyTable::SendListed(uint64_t user, uint64_t id) {
    auto found = lobbies.find(id);
    if (found == lobbies.end() || found->second.record.type != uint8_t(StoreLobbyType::Public) ||
        !found->second.record.joinable)
        return false;
    LobbyMessage state;
    state.kind = LobbyKind::LobbyState;
    state.record = found->second.record;
    Stamp(state.record, user);
    send(user, state);
    return true;
}

int32_t LobbyTable::Invite(uint64_t inviter, uint64_t id, uint64_t invitee) {
    auto found = lobbies.find(id);
    if (found == lobbies.end())
        return kStoreNotFound;
    Lobby& lobby = found->second;
    // Only a member can invite. The explicit test for 0 refuses an inviter without an id before
    // the members are searched.
    if (inviter == 0 || !IsMember(lobby.record, inviter))
        return kLobbyCodeNotMember;
    if (std::find(lobby.invited.begin(), lobby.invited.end(), invitee) == lobby.invited.end()) {
        // A full list drops its oldest invitation to make room. Inviting somebody already listed
        // changes nothing, not even his place in that order.
        if (lobby.invited.size() >= kMaxInvited)
            lobby.invited.erase(lobby.invited.begin());
        lobby.invited.push_back(invitee);
    }
    return kStoreOk;
}

// Joining a lobby one is already in succeeds without a second entry: the user is sent the record
// again, and the others hear nothing. A refusal changes no state and is answered with its code.
void LobbyTable::Join(uint64_t user, uint16_t port, uint64_t call, uint64_t id) {
    auto found = lobbies.find(id);
    if (found == lobbies.end()) {
        Answer(user, call, LobbyCallKind::Entered, kStoreNotFound, id);
        return;
    }
    Lobby& lobby = found->second;
    if (!IsMember(lobby.record, user)) {
        int32_t code = kStoreOk;
        // The order decides which code is given when several reasons apply: a lobby that is both
        // closed and full answers kStoreNotAllowed, and one the user may not read answers
        // kLobbyCodeNotInvited whatever else holds.
        if (!MayRead(lobby, user))
            code = kLobbyCodeNotInvited;
        else if (!lobby.record.joinable)
            code = kStoreNotAllowed;
        else if (int32_t(lobby.record.members.size()) >= lobby.record.limit)
            code = kStoreLobbyFull;
        else if (Memberships(user) >= kMaxLobbiesPerUser)
            code = kLobbyCodeUserLobbiesFull;
        if (code != kStoreOk) {
            log("user " + Id(user) + " not let into lobby " + Id(id) + ": code " + std::to_string(code));
            Answer(user, call, LobbyCallKind::Entered, code, id);
            return;
        }
        lobby.record.members.push_back({user, port, {}});
        log("user " + Id(user) + " joined lobby " + Id(id) + ", " + std::to_string(lobby.record.members.size()) +
            " members");
        TellMembers(lobby, user, kStoreMemberEntered);
    } else {
        // Sent at once and to this user alone, as nothing changed that the others would need to
        // hear. The answer still waits for Flush and so arrives after it.
        LobbyMessage state;
        state.kind = LobbyKind::LobbyState;
        state.record = lobby.record;
        Stamp(state.record, user);
        send(user, state);
    }
    Answer(user, call, LobbyCallKind::Entered, kStoreOk, id);
}

// Takes the user out, ends the lobby if he was the last, and otherwise hands on the ownership if
// he held it. An unknown lobby or a user who is no member is ignored. `change` tells the remaining
// members why he went.
void LobbyTable::Leave(uint64_t user, uint64_t id, uint8_t change) {
    auto found = lobbies.find(id);
    if (found == lobbies.end())
        return;
    Lobby& lobby = found->second;
    std::vector<LobbyRecordMember>& members = lobby.record.members;
    auto member = std::find_if(members.begin(), members.end(),
                               [user](const LobbyRecordMember& m) { return m.user == user; });
    if (member == members.end())
        return;
    members.erase(member);
    const char* how = change == kStoreMemberDisconnected ? " was disconnected from lobby " : " left lobby ";
    log("user " + Id(user) + how + Id(id));
    if (members.empty()) {
        log("lobby " + Id(id) + " ended: its last member is gone");
        // This destroys `lobby` and `members`, which refer into the erased entry, together with
        // events still waiting in it. Hence the return; the id may remain in `told` or `changed`,
        // where Flush skips it.
        lobbies.erase(found);
        return;
    }
    const bool newOwner = lobby.record.owner == user;
    if (newOwner) {
        // The member present longest.
        lobby.record.owner = members.front().user;
        log("lobby " + Id(id) + " is owned by user " + Id(lobby.record.owner) + " now");
    }
    TellMembers(lobby, user, change);
    // A new owner is also announced as a change of the lobby's data. It comes after the ownership
    // moved, so TellData puts it down to the new owner, while the leaving itself is put down to
    // the user who left.
    if (newOwner)
        TellData(lobby, id);
}

// Meant for a copy about to be sent, since it overwrites address and port of each member. They
// become 0 if the reader is not in the record or if no endpoint is known for that member.
void LobbyTable::Stamp(LobbyRecord& record, uint64_t reader) const {
    // Where a player can be reached is for those who play with him.
    const bool told = IsMember(record, reader);
    for (LobbyRecordMember& member : record.members) {
        auto seen = told ? endpoints.find(member.user) : endpoints.end();
        member.address = seen == endpoints.end() ? 0 : seen->second.first;
        member.port = seen == endpoints.end() ? 0 : seen->second.second;
    }
}

void LobbyTable::SetEndpoint(uint64_t user, uint32_t address, uint16_t port) {
    // An address or port of 0 means the endpoint is no longer known. It is dropped without telling
    // the lobbies, so members see the zeros only with the next record sent.
    if (address == 0 || port == 0) {
        endpoints.erase(user);
        return;
    }
    // A user without an entry gets one of zeros here. It can't equal the new endpoint, as zeros
    // were turned away above, so a first endpoint always goes on to be told.
    auto& endpoint = endpoints[user];
    if (endpoint == std::pair{address, port})
        return;
    endpoint = {address, port};
    // The others learn where to reach the user at once.
    for (auto& [id, lobby] : lobbies)
        if (IsMember(lobby.record, user))
            Tell(lobby, nullptr, user);
}

void LobbyTable::SetSession(uint64_t user, uint64_t session) {
    if (session == 0)
        sessions.erase(user);
    else
        sessions[user] = session;
}

// Gives every pair of members with known sessions a key of its own, sent to both sides under the
// same number. It starts over whenever the member list differs from the one last keyed, so pairs
// that stayed together get new keys too. Four members with sessions make 6 keys and 12 messages.
void LobbyTable::HandOutKeys(Lobby& lobby) {
    const std::vector<LobbyRecordMember>& members = lobby.record.members;
    std::vector<uint64_t> ids;
    for (const LobbyRecordMember& member : members)
        ids.push_back(member.user);
    if (ids == lobby.keyed)
        return;
    lobby.keyed = std::move(ids);
    LobbyMessage key;
    key.kind = LobbyKind::LinkKey;
    key.lobby = lobby.record.lobby;
    for (size_t i = 0; i < members.size(); ++i) {
        for (size_t j = i + 1; j < members.size(); ++j) {
            const auto first = sessions.find(members[i].user);
            const auto second = sessions.find(members[j].user);
            // Both sides need a session, because each message carries the session of the other
            // member. A pair lacking one is passed over and the remaining pairs go on.
            if (first == sessions.end() || second == sessions.end())
                continue;
            if (!MakeLinkKey(key.linkKey)) {
                log("no keys for the members of lobby " + Id(lobby.record.lobby) + ": no random source");
                return;
            }
            key.keyNumber = ++nextKeyNumber;
            // Each side is told about the other: the first message names the second member with
            // his session, and the next swaps the two while key and number stay the same.
            key.member = members[j].user;
            key.session = second->second;
            send(members[i].user, key);
            key.member = members[i].user;
            key.session = first->second;
            send(members[j].user, key);
        }
    }
}

void LobbyTable::LeaveAll(uint64_t user, uint8_t change) {
    // The ids are collected first because Leave may erase a lobby, which must not happen while the
    // loop above still walks the table.
    std::vector<uint64_t> joined;
    for (const auto& [id, lobby] : lobbies)
        if (IsMember(lobby.record, user))
            joined.push_back(id);
    for (uint64_t id : joined)
        Leave(user, id, change);
}

// Applies a write and queues what follows from it. Every write is confirmed, even one that was
// refused or changed nothing, so the confirmation says that it was handled, not that it succeeded.
void LobbyTable::Write(uint64_t user, const LobbyMessage& write) {
    auto found = lobbies.find(write.lobby);
    const LobbyWriteOutcome outcome =
        found == lobbies.end() ? LobbyWriteOutcome::NotMember : ApplyLobbyWrite(found->second.record, user, write);
    if (outcome == LobbyWriteOutcome::NotOwner)
        log("user " + Id(user) + " may not change lobby " + Id(write.lobby) + ": it is not the owner");
    else if (outcome == LobbyWriteOutcome::TooManyKeys)
        log("user " + Id(user) + " has too many keys in lobby " + Id(write.lobby));
    if (outcome == LobbyWriteOutcome::Changed && write.what == uint8_t(LobbyWriteKind::RemoveMember)) {
        const uint64_t removed = RemovedUser(write.value);
        log("user " + Id(removed) + " was removed from lobby " + Id(write.lobby) + " by its owner " + Id(user));
        LobbyMessage message;
        message.kind = LobbyKind::MembersChange;
        message.lobby = write.lobby;
        message.member = removed;
        message.changedBy = user;
        message.change = kStoreMemberRemoved;
        Tell(found->second, &message, user);
        // The removed user is no longer among the members SendTold goes through, so he gets the
        // message by way of the answers.
        answers.emplace_back(removed, message);
    } else if (outcome == LobbyWriteOutcome::Changed) {
        // Data changes are only noted here, and Flush turns them into events. The second value
        // follows TellData: the writer for his member data, the lobby id for everything else,
        // including limit, type and joinable.
        changed.emplace(write.lobby, write.what == uint8_t(LobbyWriteKind::MemberData) ? user : write.lobby);
    }
    Confirm(user, write.write);
}

void LobbyTable::Confirm(uint64_t user, uint32_t write) {
    confirmed.emplace_back(user, write);
}

// The order of the steps matters. Noted changes come first because TellData adds to `told`, which
// the next loop sends; answers and confirmations follow the records they refer to. Each list is
// cleared once handled, so a second call with nothing new sends nothing.
void LobbyTable::Flush() {
    for (const auto& [id, member] : changed) {
        auto found = lobbies.find(id);
        if (found != lobbies.end())
            TellData(found->second, member);
    }
    changed.clear();
    for (uint64_t id : told) {
        auto found = lobbies.find(id);
        if (found != lobbies.end())
            SendTold(found->second);  // a lobby that ended meanwhile has no one left to tell
    }
    told.clear();
    for (const auto& [user, message] : answers)
        send(user, message);
    answers.clear();
    LobbyMessage done;
    done.kind = LobbyKind::WriteDone;
    for (const auto& [user, write] : confirmed) {
        done.write = write;
        send(user, done);
    }
    confirmed.clear();
}

namespace {

// The games' kind byte of a line meant for the sender's team only.
constexpr uint8_t kTeamChatKind = 1;

// The team a member published as member data "team"; 0 before it published
// one, as a game's team starts; -1 for a value that is no team.
int32_t PublishedTeam(const LobbyRecord& record, uint64_t user) {
    for (const LobbyRecordMember& member : record.members) {
        if (member.user != user)
            continue;
        const auto team = member.data.find("team");
        if (team == member.data.end())
            return 0;
        const std::string& text = team->second;
        // At most three digits reach stoi, so it can neither throw nor overflow. "7" and "007"
        // both give 7 and "255" is the highest team, while "256", "-1" and an empty text give -1.
        if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            return -1;
        const int32_t number = std::stoi(text);
        return number <= 255 ? number : -1;
    }
    return -1;
}

}  // namespace

// Sends a line at once, without waiting for Flush. A sender who is not in the lobby is ignored
// silently; a malformed line or a wrong team is logged and dropped.
void LobbyTable::Chat(uint64_t user, uint64_t id, const std::vector<uint8_t>& bytes) {
    auto found = lobbies.find(id);
    if (found == lobbies.end() || !IsMember(found->second.record, user))
        return;
    // Must come before the bytes are looked at: back() needs a line that is not empty, and the
    // team check below reads the first two bytes.
    if (bytes.size() < kLobbyMinChat || bytes.size() > kLobbyMaxChat || bytes.back() != 0) {
        log("chat of user " + Id(user) + " in lobby " + Id(id) + " refused: under 3 bytes or unterminated");
        return;
    }
    Lobby& lobby = found->second;
    // A team line reaches only the members of the team the sender published,
    // which the service knows; a line claiming another team is not sent.
    const bool teamOnly = bytes[0] == kTeamChatKind;
    const int32_t team = teamOnly ? PublishedTeam(lobby.record, user) : -1;
    // The second byte is the team the line claims. After publishing "2" only a 2 passes there, and
    // before publishing anything only a 0. An unusable team is -1, which no byte equals, so it is
    // refused.
    if (teamOnly && team != bytes[1]) {
        log("team chat of user " + Id(user) + " in lobby " + Id(id) + " refused: not its published team");
        return;
    }
    LobbyMessage entry;
    entry.kind = LobbyKind::ChatEntry;
    entry.lobby = id;
    entry.user = user;
    entry.chatId = lobby.nextChat;
    entry.chat = bytes;
    // Numbers count up per lobby and start again at 0 after INT32_MAX, as adding to that would
    // overflow a signed value.
    lobby.nextChat = lobby.nextChat == INT32_MAX ? 0 : lobby.nextChat + 1;
    // The sender too: it sees its own line only through this echo.
    size_t others = 0;
    for (const LobbyRecordMember& member : lobby.record.members) {
        if (!teamOnly || member.user == user || PublishedTeam(lobby.record, member.user) == team) {
            send(member.user, entry);
            others += member.user != user ? 1 : 0;
        }
    }
    // The sender pays for the copies that went to others, not for his own echo. A team line that
    // reaches 2 of 7 other members costs twice its written size.
    if (charge && others > 0) {
        std::vector<uint8_t> told;
        WriteLobbyMessage(entry, told);
        charge(user, told.size() * others);
    }
}

// Always answers with a data update, and sends the record before it if the user may read the
// lobby. Only then is success set to 1. A reader who is no member gets the record without
// addresses, as Stamp blanks them.
void LobbyTable::Query(uint64_t user, uint64_t id) {
    LobbyMessage update;
    update.kind = LobbyKind::LobbyData;
    update.lobby = id;
    update.member = id;
    auto found = lobbies.find(id);
    // A private lobby reads as none to whoever was not let in.
    if (found != lobbies.end() && MayRead(found->second, user)) {
        LobbyMessage state;
        state.kind = LobbyKind::LobbyState;
        state.record = found->second.record;
        Stamp(state.record, user);
        send(user, state);
        update.success = 1;
    }
    send(user, update);
}
