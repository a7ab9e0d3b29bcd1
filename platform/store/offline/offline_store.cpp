/*
 * Plays an online store inside one process, without a network. An OfflineStoreWorld holds what all
 * users share: lobbies, packets under way, leaderboards, subscriptions and the item catalogue.
 * Each OfflineStore is one user, registered with the world when built and reachable by others
 * between Start and Shutdown. Requests act on the world at once, but their results go through
 * Answer to the store's dispatch, where events for other users are queued too, and Pump hands them
 * on. Packets wait in an inbox until Advance has moved the world's tick far enough. The world's
 * recursive mutex guards the shared state, so methods holding it may call one another.
 */
#include "platform/store/offline/offline_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/store/leaderboard_range.h"

namespace {

// Lobby ids look like the ids the online layer's list check accepts: the top
// byte 1, kind 1 in the next four bits, instance 0, the number in the low word.
constexpr uint64_t kOfflineLobbyIdBase = 0x0110000000000000ull;

// SendPacket refuses more than 1,048,576 bytes; exactly that many still pass.
constexpr uint32_t kMaxPacketBytes = 1024 * 1024;

// A null pointer reads as empty text, because building a std::string from null is undefined
// behaviour.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

// ---------------------------------------------------------------- world

OfflineStoreWorld::OfflineStoreWorld(uint64_t seed) : random(seed ? seed : 1) {}

OfflineStoreWorld::~OfflineStoreWorld() = default;

// Gives a number from 0 up to but not including 1 and moves the sequence on by one step. The state
// must not be 0, since shifts and xors would keep it 0 for good; the constructor therefore turns a
// seed of 0 into 1. The caller holds the lock.
double OfflineStoreWorld::Draw() {
    // xorshift64*: the same sequence on every platform.
    random ^= random >> 12;
    random ^= random << 25;
    random ^= random >> 27;
    // The product goes into the result alone; the state keeps its unmultiplied value for the next
    // step.
    const uint64_t value = random * 0x2545F4914F6CDD1Dull;
    // The shift leaves the top 53 bits, as many as a double holds exactly, and the factor is 2 to
    // the power -53. The largest result is thus just below 1, so a chance of 1 always hits and a
    // chance of 0 never does.
    return double(value >> 11) * (1.0 / 9007199254740992.0);
}

// Gives 0 to n - 1: with n = 4 a draw of 0.8 makes 3.2 and so 3. For n = 0 nothing is drawn, and
// the random sequence stays where it was. The remainder holds the bound whatever the product
// rounds to.
uint32_t OfflineStoreWorld::DrawBelow(uint32_t n) { return n == 0 ? 0 : uint32_t(Draw() * n) % n; }

// Sets the conditions for every pair of users and forgets the single links, so SetLink has to be
// called after this, not before.
void OfflineStoreWorld::SetLinkConditions(const OfflineLinkConditions& conditions) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    allLinks = conditions;
    links.clear();
}

// Holds for one direction only; packets from the second user back to the first keep their own
// conditions.
void OfflineStoreWorld::SetLink(uint64_t from, uint64_t to, const OfflineLinkConditions& conditions) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    links[{from, to}] = conditions;
}

// The edit runs inside SendPacket with the world's lock held, on a copy of the sender's bytes. An
// edit that leaves no bytes swallows the packet while the sender still sees success. An empty
// function takes the edit away.
void OfflineStoreWorld::SetPacketEdit(uint64_t from, std::function<void(std::vector<uint8_t>& bytes)> edit) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (edit)
        packetEdits[from] = std::move(edit);
    else
        packetEdits.erase(from);
}

// Marks do not add up: two calls before the next unreliable packet lose one packet, since
// SendPacket erases the mark by its key. Reliable packets pass without using the mark.
void OfflineStoreWorld::DropNextUnreliable(uint64_t from, uint64_t to) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    dropNext.insert({from, to});
}

// The reference points into the world's own tables, so it is good only while the caller holds the
// lock and changes no link.
const OfflineLinkConditions& OfflineStoreWorld::Link(uint64_t from, uint64_t to) {
    auto found = links.find({from, to});
    return found == links.end() ? allLinks : found->second;
}

// Time stands still between calls. Nothing is pushed to the receivers here: a packet whose tick
// has come is found the next time its receiver looks.
void OfflineStoreWorld::Advance(uint32_t ticks) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    tick += ticks;
}

uint32_t OfflineStoreWorld::GetTick() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return tick;
}

OfflineStoreWorld::PacketFigures OfflineStoreWorld::GetPacketFigures() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return figures;
}

void OfflineStoreWorld::SetUserName(uint64_t user, const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    names[user] = name;
}

// State 0 means not subscribed and removes the entry, folder included. No event is queued for the
// user in either case.
void OfflineStoreWorld::SetItemState(uint64_t user, uint64_t item, uint32_t state, const std::string& installFolder) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (state == 0) {
        subscriptions[user].erase(item);
        return;
    }
    // Makes the entry or changes it in place, so the new state replaces all earlier bits, unlike
    // SubscribeItem, which adds one.
    Subscription& subscription = subscriptions[user][item];
    subscription.state = state;
    subscription.folder = installFolder;
}

// Makes the item if it is new. On a known item only title and metadata change; owner, tags and
// content stay.
void OfflineStoreWorld::SetCatalogItem(uint64_t item, const std::string& title, const std::string& metadata) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    catalog[item].title = title;
    catalog[item].metadata = metadata;
}

// While set, CreateItem and SubmitItemUpdate still succeed but answer with flag 1.
void OfflineStoreWorld::SetTermsPending(bool pending) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    termsPending = pending;
}

// The list is given out as it is, so it may name lobbies that do not exist; joining one of those
// answers kStoreNotFound. A separate flag marks the override because an empty list is a valid one.
void OfflineStoreWorld::OverrideLobbyList(const std::vector<uint64_t>& list) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    lobbyListOverridden = true;
    lobbyListOverride = list;
}

// Gives 0 for a lobby that does not exist. GetLobbyOwner answers through this as well.
uint64_t OfflineStoreWorld::GetLobbyOwnerForTest(uint64_t lobby) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = lobbies.find(lobby);
    return found == lobbies.end() ? 0 : found->second.owner;
}

// A missing lobby and a missing key both give empty text. GetLobbyData answers through this as
// well.
std::string OfflineStoreWorld::GetLobbyDataForTest(uint64_t lobby, const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = lobbies.find(lobby);
    if (found == lobbies.end())
        return {};
    auto value = found->second.data.find(key);
    return value == found->second.data.end() ? std::string() : value->second;
}

// The world keeps a bare pointer and does not own the store. A second store with the same user id
// takes the place of the first.
void OfflineStoreWorld::Register(OfflineStore* store) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    stores[store->userId] = store;
    // A name given earlier through SetUserName wins over the one the store was built with.
    if (!names.count(store->userId))
        names[store->userId] = store->userName;
}

void OfflineStoreWorld::Unregister(OfflineStore* store) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = stores.find(store->userId);
    // The pointer is compared because a later store may have taken over this user id; the older
    // one must not remove its successor.
    if (found != stores.end() && found->second == store)
        stores.erase(found);
}

// A store that is registered but not started counts as absent, so it gets neither events nor
// packets. The caller holds the lock and must not keep the pointer beyond it, as the store may be
// destroyed.
OfflineStore* OfflineStoreWorld::Find(uint64_t user) {
    auto found = stores.find(user);
    return found == stores.end() || !found->second->started ? nullptr : found->second;
}

// The user who caused the change hears of it too when he is a member. The caller holds the lock.
void OfflineStoreWorld::QueueToMembers(const Lobby& lobby, const StoreLobbyDataUpdate& event) {
    for (uint64_t member : lobby.members)
        if (OfflineStore* store = Find(member))
            store->dispatch.QueueEvent(event);
}

// Shared by LeaveLobby and Shutdown, which both hold the lock. An unknown lobby or a user who is
// not in it changes nothing. The leaver is taken out before the others are told, so he gets no
// event himself.
void OfflineStoreWorld::LeaveLocked(uint64_t lobbyId, uint64_t user) {
    auto found = lobbies.find(lobbyId);
    if (found == lobbies.end())
        return;
    Lobby& lobby = found->second;
    auto member = std::find(lobby.members.begin(), lobby.members.end(), user);
    if (member == lobby.members.end())
        return;
    lobby.members.erase(member);
    lobby.memberData.erase(user);
    if (lobby.members.empty()) {
        // The last member takes the lobby with him, its data and chat included. The reference to
        // the lobby is dead after this, hence the immediate return.
        lobbies.erase(found);
        return;
    }
    // Members stand in order of joining, so the one who has been there longest takes over: with
    // members 7, 8 and 9, when owner 7 leaves, 8 becomes the owner. No event of its own tells
    // this; the members learn it by asking for the owner.
    if (lobby.owner == user)
        lobby.owner = lobby.members.front();
    for (uint64_t other : lobby.members)
        if (OfflineStore* store = Find(other))
            store->dispatch.QueueEvent(StoreLobbyMembersChange{lobbyId, user, user, kStoreMemberLeft});
}

// Sorts a fresh copy on each call, best score first: lowest first on an ascending board, highest
// first otherwise. Equal scores keep the order the board stores them in, so they do not swap
// between two calls without an upload.
std::vector<std::pair<uint64_t, int32_t>> OfflineStoreWorld::Ranked(const Board& board) {
    std::vector<std::pair<uint64_t, int32_t>> ranked(board.scores.begin(), board.scores.end());
    const bool ascending = board.sort == StoreLeaderboardSort::Ascending;
    std::stable_sort(ranked.begin(), ranked.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.second < b.second : a.second > b.second;
    });
    return ranked;
}

// ---------------------------------------------------------------- store

OfflineStore::OfflineStore(OfflineStoreWorld& w, uint64_t id, const std::string& name)
    : world(w), userId(id), userName(name) {
    // From here the world points at this object, so it must stay at its address, and the world
    // must outlive it because the destructor uses it again.
    world.Register(this);
}

OfflineStore::~OfflineStore() {
    // Leaving comes first: the other members get their events while this store is still
    // registered. The user's name stays known to the world.
    Shutdown();
    world.Unregister(this);
}

// Counts by the beginning of the line, so "Start" also counts lines such as "StartItemUpdate 1 2".
// A longer prefix with arguments narrows it down.
size_t OfflineStore::CountCalls(const std::string& prefix) const {
    return size_t(std::count_if(journal.begin(), journal.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Appends one line to the journal that CountCalls searches. The lock is recursive, so methods that
// hold it already, such as CloseSession, may note as well.
void OfflineStore::Note(const std::string& line) {
    // The reader thread closes sessions too.
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    journal.push_back(line);
}

// Ends every call that has a result. The caller gets the call's number at once, and the result
// waits in the queue or, with holdResults, in the held list.
StoreCall OfflineStore::Answer(const StoreResult& result) {
    const StoreCall call = dispatch.NewCall();
    // The failure is used up by the next answer, even a held one: it is stored beside that result
    // and comes out with it on release.
    const bool ioFailure = ioFailNext;
    ioFailNext = false;
    if (holdResults)
        held.push_back({call, result, ioFailure});
    else
        dispatch.QueueResult(call, result, ioFailure);
    return call;
}

// Queues the held results in the order they were answered. It does not switch holding off, so
// later answers are held again while holdResults stays set.
void OfflineStore::ReleaseResults() {
    for (const PendingResult& pending : held)
        dispatch.QueueResult(pending.call, pending.result, pending.ioFailure);
    held.clear();
}

bool OfflineStore::Start() {
    // Attempts are counted and noted before the outcome is known, so a start made to fail shows up
    // too.
    startCount++;
    Note("Start");
    if (!startSucceeds)
        return false;
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    started = true;
    return true;
}

// Does nothing unless started, so the destructor adds neither a count nor a journal line after an
// explicit Shutdown.
void OfflineStore::Shutdown() {
    if (!started)
        return;
    shutdownCount++;
    Note("Shutdown");
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    // The ids are gathered first because LeaveLocked erases a lobby that becomes empty, which
    // would break a loop running over the lobbies.
    std::vector<uint64_t> joined;
    for (auto& entry : world.lobbies)
        if (std::count(entry.second.members.begin(), entry.second.members.end(), userId))
            joined.push_back(entry.first);
    for (uint64_t lobby : joined)
        world.LeaveLocked(lobby, userId);
    // Packets not yet read are lost; a later Start begins with an empty inbox.
    world.inboxes.erase(userId);
    started = false;
    // Held results go as well, so a ReleaseResults after a new Start brings nothing from the
    // earlier run.
    held.clear();
    dispatch.Clear();
}

void OfflineStore::Pump() {
    pumpCount++;
    dispatch.Pump();
}

// True promises a StoreUserChange event; false means there is nothing to wait for. A user listed
// in unknownNames is struck off on the first request, so a second one gives false. The nameOnly
// choice only shows in the journal.
bool OfflineStore::RequestUserInformation(uint64_t user, bool nameOnly) {
    Note("RequestUserInformation " + std::to_string(user) + (nameOnly ? " name" : " all"));
    if (!unknownNames.count(user))
        return false;
    unknownNames.erase(user);
    dispatch.QueueEvent(StoreUserChange{user, 1});
    return true;
}

std::string OfflineStore::GetUserNickname(uint64_t user) {
    auto found = nicknames.find(user);
    return found == nicknames.end() ? std::string() : found->second;
}

// Names belong to the world, so users who are not started, or whose store is gone, still have
// theirs.
std::string OfflineStore::GetUserName(uint64_t user) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.names.find(user);
    return found == world.names.end() ? std::string() : found->second;
}

// ---------------------------------------------------------------- lobbies

StoreCall OfflineStore::CreateLobby(StoreLobbyType type, int32_t memberLimit) {
    Note("CreateLobby " + std::to_string(int(type)) + " " + std::to_string(memberLimit));
    StoreResult result{StoreResultKind::LobbyCreated};
    if (!IsLoggedOn()) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    // The counter only grows, so the id of a vanished lobby is not handed out again. Number 5
    // gives 0x0110000000000005.
    const uint64_t id = kOfflineLobbyIdBase | ++world.lastLobby;
    OfflineStoreWorld::Lobby& lobby = world.lobbies[id];
    lobby.owner = userId;
    // The creator is a member from the start, which keeps the owner among the members. He gets the
    // call's result but no member event.
    lobby.members.push_back(userId);
    lobby.memberLimit = memberLimit;
    lobby.type = type;
    result.id = id;
    return Answer(result);
}

StoreCall OfflineStore::RequestLobbyList() {
    Note("RequestLobbyList");
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    // GetLobbyByIndex reads this list, and it is replaced now, not when the result is delivered.
    // Indexes from an earlier request no longer hold after this call.
    lobbyList.clear();
    if (world.lobbyListOverridden) {
        lobbyList = world.lobbyListOverride;
    } else {
        // Lists public lobbies that may be joined. Full ones are included, so a join can still
        // answer kStoreLobbyFull.
        for (auto& entry : world.lobbies)
            if (entry.second.type == StoreLobbyType::Public && entry.second.joinable)
                lobbyList.push_back(entry.first);
    }
    StoreResult result{StoreResultKind::LobbyList};
    result.count = int32_t(lobbyList.size());
    return Answer(result);
}

// Gives 0 for an index outside the last list. The lobby itself may have gone since the list was
// made.
uint64_t OfflineStore::GetLobbyByIndex(int32_t index) {
    return index >= 0 && size_t(index) < lobbyList.size() ? lobbyList[size_t(index)] : 0;
}

// The lobby's type is not checked: it decides about listing, and whoever knows the id of an
// unlisted lobby may join it. Refusals arrive as the code of the result, not through the returned
// call.
StoreCall OfflineStore::JoinLobby(uint64_t lobbyId) {
    Note("JoinLobby " + std::to_string(lobbyId));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::LobbyEntered};
    result.id = lobbyId;
    auto found = world.lobbies.find(lobbyId);
    if (!IsLoggedOn()) {
        result.code = kStoreFailed;
    } else if (found == world.lobbies.end()) {
        result.code = kStoreNotFound;
    } else {
        OfflineStoreWorld::Lobby& lobby = found->second;
        const bool member = std::count(lobby.members.begin(), lobby.members.end(), userId) > 0;
        // A user who is already a member passes all these checks, even in a closed or full lobby;
        // he is not added twice and nobody is told.
        if (!member && !lobby.joinable) {
            result.code = kStoreNotAllowed;
        } else if (!member && lobby.memberLimit > 0 && int32_t(lobby.members.size()) >= lobby.memberLimit) {
            // With a limit of 4 and 4 members the fifth user is refused. A limit of 0 or less
            // means no limit.
            result.code = kStoreLobbyFull;
        } else if (!member) {
            // Added before the members are told, so the newcomer gets the event about himself too.
            lobby.members.push_back(userId);
            for (uint64_t other : lobby.members)
                if (OfflineStore* store = world.Find(other))
                    store->dispatch.QueueEvent(StoreLobbyMembersChange{lobbyId, userId, userId, kStoreMemberEntered});
        }
    }
    return Answer(result);
}

void OfflineStore::LeaveLobby(uint64_t lobby) {
    Note("LeaveLobby " + std::to_string(lobby));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    world.LeaveLocked(lobby, userId);
}

// True says that an event will come, not that the lobby exists: for a missing lobby the event's
// last field is 0. Only the asking store gets it.
bool OfflineStore::RequestLobbyData(uint64_t lobbyId) {
    Note("RequestLobbyData " + std::to_string(lobbyId));
    if (!Running())
        return false;
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    const uint8_t exists = world.lobbies.count(lobbyId) ? 1 : 0;
    dispatch.QueueEvent(StoreLobbyDataUpdate{lobbyId, lobbyId, exists});
    return true;
}

// Reads the world directly, so a value is visible as soon as the owner has set it, without
// RequestLobbyData and before the event is pumped.
std::string OfflineStore::GetLobbyData(uint64_t lobby, const char* key) {
    return world.GetLobbyDataForTest(lobby, Text(key));
}

// Only the owner may write. A null key is refused, while a null value is stored as empty text and
// reads the same as a key never set.
bool OfflineStore::SetLobbyData(uint64_t lobbyId, const char* key, const char* value) {
    Note("SetLobbyData " + std::to_string(lobbyId) + " " + Text(key) + " " + Text(value));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || found->second.owner != userId || !key)
        return false;
    found->second.data[key] = Text(value);
    world.QueueToMembers(found->second, StoreLobbyDataUpdate{lobbyId, lobbyId, 1});
    return true;
}

int32_t OfflineStore::GetLobbyMemberLimit(uint64_t lobbyId) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    return found == world.lobbies.end() ? 0 : found->second.memberLimit;
}

// A limit below the present number of members puts nobody out; it only stops further joins.
bool OfflineStore::SetLobbyMemberLimit(uint64_t lobbyId, int32_t limit) {
    Note("SetLobbyMemberLimit " + std::to_string(lobbyId) + " " + std::to_string(limit));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || found->second.owner != userId)
        return false;
    found->second.memberLimit = limit;
    world.QueueToMembers(found->second, StoreLobbyDataUpdate{lobbyId, lobbyId, 1});
    return true;
}

int32_t OfflineStore::GetLobbyMemberCount(uint64_t lobbyId) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    return found == world.lobbies.end() ? 0 : int32_t(found->second.members.size());
}

// The index follows the order of joining, so it shifts down when an earlier member leaves. A loop
// from 0 to the count can miss someone if a member goes in between.
uint64_t OfflineStore::GetLobbyMemberByIndex(uint64_t lobbyId, int32_t index) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || index < 0 || size_t(index) >= found->second.members.size())
        return 0;
    return found->second.members[size_t(index)];
}

uint64_t OfflineStore::GetLobbyOwner(uint64_t lobby) { return world.GetLobbyOwnerForTest(lobby); }

// Any store may ask, member or not. Missing lobby, member or key all give empty text.
std::string OfflineStore::GetLobbyMemberData(uint64_t lobbyId, uint64_t user, const char* key) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end())
        return {};
    auto member = found->second.memberData.find(user);
    if (member == found->second.memberData.end())
        return {};
    auto value = member->second.find(Text(key));
    return value == member->second.end() ? std::string() : value->second;
}

// Writes under the store's own user id, so nobody can change another member's data. The data goes
// when the member leaves or is removed.
void OfflineStore::SetLobbyMemberData(uint64_t lobbyId, const char* key, const char* value) {
    Note("SetLobbyMemberData " + std::to_string(lobbyId) + " " + Text(key) + " " + Text(value));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || !key)
        return;
    OfflineStoreWorld::Lobby& lobby = found->second;
    if (!std::count(lobby.members.begin(), lobby.members.end(), userId))
        return;
    lobby.memberData[userId][key] = Text(value);
    // The second id is the member's here, while changes to the lobby itself carry the lobby's id
    // twice; listeners tell the two apart by that.
    world.QueueToMembers(lobby, StoreLobbyDataUpdate{lobbyId, userId, 1});
}

// No event follows; the change shows in the next RequestLobbyList.
bool OfflineStore::SetLobbyType(uint64_t lobbyId, StoreLobbyType type) {
    Note("SetLobbyType " + std::to_string(lobbyId) + " " + std::to_string(int(type)));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || found->second.owner != userId)
        return false;
    found->second.type = type;
    return true;
}

// Closing hides the lobby from new lists and stops newcomers; present members stay. No event is
// queued.
bool OfflineStore::SetLobbyJoinable(uint64_t lobbyId, bool joinable) {
    Note("SetLobbyJoinable " + std::to_string(lobbyId) + " " + std::to_string(int(joinable)));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || found->second.owner != userId)
        return false;
    found->second.joinable = joinable;
    return true;
}

// The owner cannot remove himself, so this way out never empties a lobby nor needs a new owner.
// The event names the owner as the one who acted, where a member leaving of his own accord is
// named twice.
bool OfflineStore::RemoveLobbyMember(uint64_t lobbyId, uint64_t user) {
    Note("RemoveLobbyMember " + std::to_string(lobbyId) + " " + std::to_string(user));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || found->second.owner != userId || user == userId)
        return false;
    std::vector<uint64_t>& members = found->second.members;
    auto member = std::find(members.begin(), members.end(), user);
    if (member == members.end())
        return false;
    members.erase(member);
    found->second.memberData.erase(user);
    // The list of listeners is a copy because the removed user is added to it only for the event;
    // he must not return to the lobby's members.
    std::vector<uint64_t> told = members;
    told.push_back(user);  // he hears it too
    for (uint64_t other : told)
        if (OfflineStore* store = world.Find(other))
            store->dispatch.QueueEvent(StoreLobbyMembersChange{lobbyId, user, userId, kStoreMemberRemoved});
    return true;
}

// Takes 1 to 4096 bytes, and from members only. The event carries just the message's number;
// receivers fetch the bytes with GetLobbyChatEntry.
bool OfflineStore::SendLobbyChatMessage(uint64_t lobbyId, const void* bytes, int32_t size) {
    Note("SendLobbyChatMessage " + std::to_string(lobbyId) + " " + std::to_string(size));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || size <= 0 || size > 4096 || !bytes)
        return false;
    OfflineStoreWorld::Lobby& lobby = found->second;
    if (!std::count(lobby.members.begin(), lobby.members.end(), userId))
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    lobby.chat.push_back({userId, std::vector<uint8_t>(p, p + size)});
    // The number is the message's place in the lobby's chat, starting at 0. Entries are only
    // appended, so a number stays good as long as the lobby lives.
    const int32_t chatId = int32_t(lobby.chat.size()) - 1;
    for (uint64_t member : lobby.members)
        if (OfflineStore* store = world.Find(member))
            store->dispatch.QueueEvent(StoreLobbyChatMessage{lobbyId, userId, 1, chatId});
    return true;
}

// Copies at most capacity bytes and returns how many; a longer message is cut, and calling again
// with more room reads it in full. It gives 0 on failure, with the sender set to 0 as well. A user
// who joined late can read earlier messages too.
int32_t OfflineStore::GetLobbyChatEntry(uint64_t lobbyId, int32_t chatId, uint64_t* sender, void* buffer,
                                        int32_t capacity) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    if (sender)
        *sender = 0;
    auto found = world.lobbies.find(lobbyId);
    if (found == world.lobbies.end() || chatId < 0 || size_t(chatId) >= found->second.chat.size() || capacity <= 0)
        return 0;
    const auto& entry = found->second.chat[size_t(chatId)];
    if (sender)
        *sender = entry.first;
    const int32_t n = std::min<int32_t>(capacity, int32_t(entry.second.size()));
    std::memcpy(buffer, entry.second.data(), size_t(n));
    return n;
}

// ---------------------------------------------------------------- packets

bool OfflineStore::AllowPacketRelay(bool allow) {
    // The setting is only written to the journal; SendPacket does not look at it.
    Note(std::string("AllowPacketRelay ") + (allow ? "1" : "0"));
    return true;
}

// False means the packet was refused: a store not started, an unknown receiver, no bytes or too
// many. A packet lost on the way gives true, as a real sender would not learn of the loss.
bool OfflineStore::SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    OfflineStore* receiver = world.Find(user);
    if (!started || !receiver || !bytes || size == 0 || size > kMaxPacketBytes)
        return false;
    // Declared out here because bytes points into it after an edit and must stay good until the
    // packet is queued.
    std::vector<uint8_t> edited;
    if (auto edit = world.packetEdits.find(userId); edit != world.packetEdits.end()) {
        edited.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        edit->second(edited);
        if (edited.empty())
            return true;
        bytes = edited.data();
        size = uint32_t(edited.size());
    }
    // Counted after the edit, so a swallowed packet does not appear in the figures at all. Each
    // send counts once, even if it is duplicated below.
    world.figures.sent++;
    const OfflineLinkConditions& link = world.Link(userId, user);
    const OfflineStoreWorld::LinkKey key{userId, user};
    const bool reliable = type == StoreSendType::Reliable;
    int copies = 1;
    if (!reliable) {
        // A marked drop comes first and skips the draw, so it also shifts the random numbers that
        // later packets get. Reliable packets are neither lost nor doubled and make none of these
        // draws.
        if (world.dropNext.erase(key) || world.Draw() < link.loss) {
            world.figures.lost++;
            return true;
        }
        if (world.Draw() < link.duplicate) {
            world.figures.duplicated++;
            copies = 2;
        }
    }
    // One request is queued for each sender until CloseSession, however many packets follow. The
    // packet itself goes to the inbox without waiting for AcceptSession. A packet lost above asks
    // for nothing.
    if (!receiver->announcedSessions.count(userId) && !receiver->acceptedSessions.count(userId)) {
        receiver->announcedSessions.insert(userId);
        receiver->dispatch.QueueEvent(StoreSessionRequest{userId});
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int copy = 0; copy < copies; ++copy) {
        // With tick 100, delay 5 and jitter 3 the packet is due at 105 to 108. Each copy of a
        // doubled packet draws its own jitter, so the two may arrive at different ticks.
        uint32_t due = world.tick + link.delay + world.DrawBelow(link.jitter + 1);
        if (reliable) {
            // Reliable packets must not overtake each other: if the last one is due at 108 and
            // this one drew 106, it waits until 108 too, and its higher order number puts it
            // second. This holds per direction, across all channels.
            uint32_t& last = world.lastReliableDue[key];
            due = std::max(due, last);
            last = due;
        } else if (world.Draw() < link.reorder) {
            // Holds the packet back 1 to 4 more ticks, so that ones sent after it can arrive
            // first.
            due += 1 + world.DrawBelow(4);
        }
        world.inboxes[user].push_back({due, world.packetOrder++, userId, channel, std::vector<uint8_t>(p, p + size)});
    }
    return true;
}

// Looks without taking. The choice, earliest due and then lowest order on this channel, must stay
// the same as in ReadPacket, or the size given here would belong to another packet than the one
// read next.
bool OfflineStore::IsPacketAvailable(uint32_t* size, int32_t channel) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    if (size)
        *size = 0;
    const OfflineStoreWorld::Packet* next = nullptr;
    for (const auto& packet : world.inboxes[userId])
        if (packet.channel == channel && packet.due <= world.tick &&
            (!next || packet.due < next->due || (packet.due == next->due && packet.order < next->order)))
            next = &packet;
    if (!next)
        return false;
    if (size)
        *size = uint32_t(next->bytes.size());
    return true;
}

bool OfflineStore::ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    if (size)
        *size = 0;
    if (sender)
        *sender = 0;
    auto& inbox = world.inboxes[userId];
    auto next = inbox.end();
    for (auto it = inbox.begin(); it != inbox.end(); ++it)
        if (it->channel == channel && it->due <= world.tick &&
            (next == inbox.end() || it->due < next->due || (it->due == next->due && it->order < next->order)))
            next = it;
    if (next == inbox.end())
        return false;
    // A packet longer than the buffer is cut and the rest is gone, because the whole packet is
    // erased below. IsPacketAvailable gives the full size beforehand.
    const uint32_t n = std::min<uint32_t>(capacity, uint32_t(next->bytes.size()));
    if (buffer && n > 0)
        std::memcpy(buffer, next->bytes.data(), n);
    if (size)
        *size = n;
    if (sender)
        *sender = next->sender;
    // Comes after the last use of the packet, since erasing ends the iterator's validity.
    inbox.erase(next);
    world.figures.delivered++;
    return true;
}

bool OfflineStore::AcceptSession(uint64_t user) {
    Note("AcceptSession " + std::to_string(user));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    acceptedSessions.insert(user);
    return true;
}

// Forgetting both marks makes the user's next packet raise a new StoreSessionRequest. Packets
// already in the inbox stay readable.
bool OfflineStore::CloseSession(uint64_t user) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    Note("CloseSession " + std::to_string(user));
    acceptedSessions.erase(user);
    announcedSessions.erase(user);
    return true;
}

// ---------------------------------------------------------------- achievements and leaderboards

bool OfflineStore::SetAchievement(const char* name) {
    Note("SetAchievement " + Text(name));
    if (!name)
        return false;
    // Setting an achievement twice leaves one entry, and both calls succeed.
    achievements.insert(name);
    return true;
}

bool OfflineStore::StoreStats() {
    Note("StoreStats");
    return Running();
}

// A board that exists keeps the sort and display it was made with, whatever this call asks for.
StoreCall OfflineStore::FindOrCreateLeaderboard(const char* name, StoreLeaderboardSort sort,
                                                StoreLeaderboardDisplay display) {
    Note("FindOrCreateLeaderboard " + Text(name) + " " + std::to_string(int(sort)) + " " +
         std::to_string(int(display)));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::LeaderboardFound};
    size_t index = 0;
    while (index < world.boards.size() && world.boards[index].name != Text(name))
        index++;
    if (index == world.boards.size()) {
        world.boards.push_back({Text(name), sort, display, {}});
    }
    result.flag = 1;
    // The handle is the place in the list plus one, so the first board has 1 and 0 can stand for
    // none. Boards are only appended, which keeps handed-out handles valid.
    result.id = index + 1;
    return Answer(result);
}

// Finding nothing is still an answer: flag and id then keep their initial values, and no error
// code is set.
StoreCall OfflineStore::FindLeaderboard(const char* name) {
    Note("FindLeaderboard " + Text(name));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::LeaderboardFound};
    for (size_t i = 0; i < world.boards.size(); ++i)
        if (world.boards[i].name == Text(name)) {
            result.flag = 1;
            result.id = i + 1;
        }
    return Answer(result);
}

StoreCall OfflineStore::DownloadLeaderboardEntries(uint64_t board, StoreLeaderboardRequest request, int32_t start,
                                                   int32_t end) {
    Note("DownloadLeaderboardEntries " + std::to_string(board) + " " + std::to_string(int(request)) + " " +
         std::to_string(start) + " " + std::to_string(end));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::LeaderboardDownloaded};
    result.id = board;
    if (board == 0 || board > world.boards.size())
        return Answer(result);
    const auto ranked = world.Ranked(world.boards[board - 1]);
    // Stays -1 when this user has no score on the board; StoreDownloadRange has to know that for
    // requests around the user.
    int64_t own = -1;
    for (size_t i = 0; i < ranked.size(); ++i)
        if (ranked[i].first == userId)
            own = int64_t(i);
    // The range counts places from 0 with both ends included, while ranks count from 1: place 0
    // becomes rank 1. A range whose last lies before its first gives no entries.
    const StoreRankRange range = StoreDownloadRange(request, start, end, own, int64_t(ranked.size()));
    std::vector<StoreLeaderboardEntry> entries;
    for (int64_t i = range.first; i <= range.last; ++i)
        entries.push_back({ranked[size_t(i)].first, int32_t(i + 1), ranked[size_t(i)].second});
    result.handle = ++lastDownload;
    result.count = int32_t(entries.size());
    // The entries are a copy kept under the handle, so later uploads do not change a download that
    // is being read.
    downloads[result.handle] = std::move(entries);
    return Answer(result);
}

// The handle comes from the download's result and is known only to the store that asked for it.
bool OfflineStore::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry* entry) {
    auto found = downloads.find(entries);
    if (found == downloads.end() || index < 0 || size_t(index) >= found->second.size() || !entry)
        return false;
    *entry = found->second[size_t(index)];
    return true;
}

StoreCall OfflineStore::UploadLeaderboardScore(uint64_t board, StoreScoreUpload method, int32_t score) {
    Note("UploadLeaderboardScore " + std::to_string(board) + " " + std::to_string(int(method)) + " " +
         std::to_string(score));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::LeaderboardUploaded};
    result.id = board;
    result.score = score;
    if (board == 0 || board > world.boards.size())
        return Answer(result);
    OfflineStoreWorld::Board& target = world.boards[board - 1];
    auto old = target.scores.find(userId);
    // Replaces the score if there is none yet, if the update is forced, or if the new one is
    // strictly better. On an ascending board with an old score of 90, 85 replaces it and 95 does
    // not.
    const bool better = old == target.scores.end() || method == StoreScoreUpload::ForceUpdate ||
                        (target.sort == StoreLeaderboardSort::Ascending ? score < old->second : score > old->second);
    if (better)
        target.scores[userId] = score;
    // Set even when the old score was kept, so it says that the upload was taken, not that the
    // board changed. The score in the result is likewise the one sent.
    result.flag = 1;
    return Answer(result);
}

// ---------------------------------------------------------------- Workshop items

uint32_t OfflineStore::GetSubscribedItemCount() {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    return uint32_t(world.subscriptions[userId].size());
}

// Writes at most capacity ids and returns how many were written, which is below
// GetSubscribedItemCount when the array is too short.
uint32_t OfflineStore::GetSubscribedItems(uint64_t* items, uint32_t capacity) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    uint32_t n = 0;
    for (auto& entry : world.subscriptions[userId]) {
        if (n == capacity)
            break;
        items[n++] = entry.first;
    }
    return n;
}

uint32_t OfflineStore::GetItemState(uint64_t item) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto& mine = world.subscriptions[userId];
    auto found = mine.find(item);
    return found == mine.end() ? 0 : found->second.state;
}

bool OfflineStore::GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                      uint32_t* timeStamp) {
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto& mine = world.subscriptions[userId];
    auto found = mine.find(item);
    // Being subscribed is not enough: the installed bit must be set, which SetItemState does. Size
    // and time are then given as 0, and only the folder carries information.
    if (found == mine.end() || !(found->second.state & kStoreItemInstalled))
        return false;
    if (sizeOnDisk)
        *sizeOnDisk = 0;
    if (timeStamp)
        *timeStamp = 0;
    CopyStoreText(folder, folderSize, found->second.folder);
    return true;
}

// Starts no download; it only says whether the item is subscribed. An item becomes installed
// through SetItemState.
bool OfflineStore::DownloadItem(uint64_t item, bool highPriority) {
    Note("DownloadItem " + std::to_string(item) + (highPriority ? " high" : " normal"));
    return GetItemState(item) & kStoreItemSubscribed;
}

StoreCall OfflineStore::SubscribeItem(uint64_t item) {
    Note("SubscribeItem " + std::to_string(item));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    auto& subscription = world.subscriptions[userId][item];
    // Adds the bit and keeps the others, so an item that is already installed stays so. The event
    // below is queued even if the item was subscribed before.
    subscription.state |= kStoreItemSubscribed;
    dispatch.QueueItemSubscribed(StoreItemSubscription{kStoreAppId, item});
    StoreResult result{StoreResultKind::ItemSubscribed};
    result.id = item;
    return Answer(result);
}

StoreCall OfflineStore::UnsubscribeItem(uint64_t item) {
    Note("UnsubscribeItem " + std::to_string(item));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::ItemSubscribed};
    result.id = item;
    // Removes the whole entry, the installed state and folder included. Only a removal that took
    // place queues the event; otherwise the result says kStoreNotFound.
    if (!world.subscriptions[userId].erase(item))
        result.code = kStoreNotFound;
    else
        dispatch.QueueItemUnsubscribed(StoreItemSubscription{kStoreAppId, item});
    return Answer(result);
}

StoreCall OfflineStore::CreateItem(uint32_t appId, uint32_t fileType) {
    Note("CreateItem " + std::to_string(appId) + " " + std::to_string(fileType));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::ItemCreated};
    if (appId != kStoreAppId || !IsLoggedOn()) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    result.id = ++world.lastItem;
    // Makes the catalogue entry at once with nothing but its owner, so item queries find it before
    // the first update is submitted.
    world.catalog[result.id].owner = userId;
    result.flag = world.termsPending ? 1 : 0;
    return Answer(result);
}

// Opens a set of changes and returns its handle, or 0 for another app or item 0. The setters below
// collect into it, and the catalogue stays untouched until SubmitItemUpdate.
uint64_t OfflineStore::StartItemUpdate(uint32_t appId, uint64_t item) {
    Note("StartItemUpdate " + std::to_string(appId) + " " + std::to_string(item));
    if (appId != kStoreAppId || item == 0)
        return 0;
    return updates.Start(item);
}

// Common way of the text setters: field selects the member to write, and bit marks it as changed
// for SubmitItemUpdate. A null text is stored as empty, which still counts as a change.
bool OfflineStore::ChangeItem(uint64_t update, uint32_t bit, std::string StoreItemChange::*field, const char* text) {
    return updates.Change(update, bit, [&](StoreItemChange& u) {
        u.*field = Text(text);
        return true;
    });
}

bool OfflineStore::SetItemContent(uint64_t update, const char* folder) {
    Note("SetItemContent " + Text(folder));
    return ChangeItem(update, kItemChangeContent, &StoreItemChange::contentPath, folder);
}

bool OfflineStore::SetItemMetadata(uint64_t update, const char* metadata) {
    Note("SetItemMetadata " + Text(metadata));
    return ChangeItem(update, kItemChangeMetadata, &StoreItemChange::metadata, metadata);
}

bool OfflineStore::SetItemTitle(uint64_t update, const char* title) {
    Note("SetItemTitle " + Text(title));
    return ChangeItem(update, kItemChangeTitle, &StoreItemChange::title, title);
}

bool OfflineStore::SetItemDescription(uint64_t update, const char* description) {
    Note("SetItemDescription " + Text(description));
    return ChangeItem(update, kItemChangeDescription, &StoreItemChange::description, description);
}

bool OfflineStore::SetItemVisibility(uint64_t update, uint32_t visibility) {
    Note("SetItemVisibility " + std::to_string(visibility));
    return updates.Change(update, kItemChangeVisibility, [&](StoreItemChange& u) {
        u.visibility = visibility;
        return true;
    });
}

bool OfflineStore::SetItemTags(uint64_t update, const char* const* tags, int32_t count) {
    std::string line = "SetItemTags", joined;
    for (int32_t i = 0; i < count; ++i) {
        line += " " + Text(tags[i]);
        // Tags become one text parted by commas: "maps" and "coop" give "maps,coop". A count of 0
        // gives empty text and so clears the item's tags.
        joined += (i ? "," : "") + Text(tags[i]);
    }
    Note(line);
    // Checked after the journal line, so a refused call is noted too; the loop above does not run
    // for a negative count.
    if (count < 0)
        return false;
    return updates.Change(update, kItemChangeTags, [&](StoreItemChange& u) {
        u.tags = joined;
        return true;
    });
}

bool OfflineStore::SetItemPreview(uint64_t update, const char* imagePath) {
    Note("SetItemPreview " + Text(imagePath));
    return ChangeItem(update, kItemChangePreview, &StoreItemChange::previewPath, imagePath);
}

StoreCall OfflineStore::SubmitItemUpdate(uint64_t update, const char* changeNote) {
    Note("SubmitItemUpdate " + Text(changeNote));
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    StoreResult result{StoreResultKind::ItemSubmitted};
    StoreItemChange change;
    if (!updates.Take(update, change)) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    OfflineStoreWorld::CatalogItem& item = world.catalog[change.item];
    ApplyItemTexts(change, item);
    // Only what the update marked is written, so an update that sets just the title leaves the
    // stored preview and content alone. The change note, in contrast, is replaced each time.
    if (change.changed & kItemChangePreview)
        item.preview = change.previewPath;
    if (change.changed & kItemChangeContent)
        item.content = change.contentPath;
    item.changeNote = Text(changeNote);
    result.flag = world.termsPending ? 1 : 0;
    return Answer(result);
}

uint64_t OfflineStore::CreateItemDetailsQuery(const uint64_t* items, uint32_t count) {
    Note("CreateItemDetailsQuery " + std::to_string(count));
    if (!items || count == 0)
        return 0;
    return queries.Create(items, count);
}

bool OfflineStore::SetQueryReturnMetadata(uint64_t query, bool metadata) {
    return queries.SetMetadata(query, metadata);
}

// The answers are taken from the catalogue now, not when the result is delivered. An unknown query
// fails through the result's code.
StoreCall OfflineStore::SendItemQuery(uint64_t query) {
    Note("SendItemQuery " + std::to_string(query));
    StoreResult result{StoreResultKind::ItemQueried};
    auto* asked = queries.Find(query);
    if (!asked) {
        result.code = kStoreFailed;
        return Answer(result);
    }
    std::lock_guard<std::recursive_mutex> guard(world.lock);
    // Every item of the catalogue answers, whoever asks.
    AnswerItemQuery(*asked, [&](uint64_t id) {
        StoreItemAnswer answer;
        auto item = world.catalog.find(id);
        // An unknown item gets an answer without its id filled in, so its place in the list is
        // kept and the other indexes do not shift.
        if (item == world.catalog.end())
            return answer;
        answer.id = id;
        answer.owner = item->second.owner;
        answer.title = item->second.title;
        answer.description = item->second.description;
        answer.tags = item->second.tags;
        answer.metadata = item->second.metadata;
        answer.visibility = item->second.visibility;
        return answer;
    });
    result.handle = query;
    // Counts the items asked for, not those found.
    result.count = int32_t(asked->items.size());
    return Answer(result);
}

bool OfflineStore::GetItemQueryResult(uint64_t query, uint32_t index, StoreItemDetails* details) {
    return ReadItemQueryResult(queries, query, index, details);
}

bool OfflineStore::GetItemQueryMetadata(uint64_t query, uint32_t index, char* buffer, uint32_t size) {
    return ReadItemQueryMetadata(queries, query, index, buffer, size);
}

bool OfflineStore::ReleaseItemQuery(uint64_t query) { return queries.Release(query); }

bool OfflineStore::OpenOverlayPage(const std::string& address) {
    // Opens nothing; the journal line is the only trace, and it begins with "OverlayPage" rather
    // than the method's name, which matters for CountCalls.
    Note("OverlayPage " + address);
    return true;
}

bool OfflineStore::OpenOverlayInviteDialog(uint64_t lobby) {
    Note("OverlayInvite " + std::to_string(lobby));
    return true;
}
