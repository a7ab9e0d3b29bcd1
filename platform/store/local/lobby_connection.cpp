/*
 * Keeps one TCP connection to the lobby service on a thread of its own and lets the game ask and
 * read through it from other threads. A request takes the lock, checks that the service has
 * greeted this user, appends an encoded message to outgoing and wakes the thread; Run moves those
 * bytes to sending and writes them to the socket. Received bytes go through Consume, Handle and
 * HandleLobby, which update the copies of names, lobbies and chat that the reading methods serve.
 * Results and events go on to dispatch, players' addresses and keys to transport. When the
 * connection ends, Disconnect fails the calls still waiting and forgets the lobbies, and Run
 * connects again, starting a service if it may.
 */
#include "platform/store/local/lobby_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/os/files.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/local/lobby_table.h"
#include "platform/store/local/socket_thread.h"
#include "platform/store/local/udp_transport.h"

namespace {

// Attempts while no service answers, and between starts of one.
constexpr int64_t kConnectRetryMs = 200;
constexpr int64_t kStartedRetryMs = 40;   // right after starting a service
// Counted from the attempt, a failed one included, so a program that exits at once is not launched
// again on each retry.
constexpr int64_t kSpawnIntervalMs = 3000;

}  // namespace

// Either pointer may be null: the code checks dispatch and transport before it uses them. Nothing
// connects until Start makes the thread.
LobbyConnection::LobbyConnection(const Identity& identity, const Settings& settings, StoreDispatch* dispatch,
                                 UdpTransport* transport)
    : identity(identity), settings(settings), dispatch(dispatch), transport(transport) {}

// Run leaves its loop on the stopping flag without going through Disconnect, so a plain stop
// queues no failed results and no log-off change.
LobbyConnection::~LobbyConnection() { StopSocketThread(lock, stopping, thread, socketFd, wakeFd); }

// The steady clock does not jump when the wall clock is set. Its values serve for deadlines and
// differences within this process, not as dates.
int64_t LobbyConnection::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts the thread and waits up to waitMs for the first outcome: a welcome, a refusal, or no
// service to be had. The caller is not told which, and after a timeout the thread goes on trying.
// A second call while the thread exists returns at once, without waiting.
void LobbyConnection::Start(int32_t waitMs) {
    if (thread.joinable())
        return;
    // Opened before the thread starts, because Run polls it from its first pass.
    wakeFd = OpenWakeEvent();
    thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> guard(lock);
    // The flag is tested before sleeping, so an outcome signalled before this thread took the lock
    // is not missed.
    outcome.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return outcomeKnown; });
}

void LobbyConnection::Wake() { WakeSocketThread(wakeFd); }

// Needs the lock held. The flag is not reset on a later disconnect: it stands for the first
// outcome, not for the present state.
void LobbyConnection::SignalOutcome() {
    if (!outcomeKnown) {
        outcomeKnown = true;
        outcome.notify_all();
    }
}

// Needs the lock held. When the queue is full the new line is dropped and the older ones stay.
void LobbyConnection::Note(const std::string& line) {
    if (notes.size() < kMaxNotes)
        notes.push_back(line);
}

// Needs the lock held. It sets the text and the waiting time but closes nothing; the caller does
// that by returning false or calling Disconnect.
void LobbyConnection::Problem(const std::string& line) {
    // Whatever answers on the port keeps failing the same way: said once,
    // and tried again only after a while.
    if (line != lastProblem)
        Note(line);
    // A welcome clears this, so the same trouble after a successful log-on is noted again.
    lastProblem = line;
    // Disconnect, which runs next, moves retryAt only forward, so this longer wait survives it.
    retryAt = NowMs() + kRefusedRetryMs;
}

// Hands out one change per call, oldest first, so a quick log-off and log-on are seen as two
// changes. With nothing waiting, loggedOn is left as it was.
bool LobbyConnection::TakeChange(bool& loggedOn) {
    std::lock_guard<std::mutex> guard(lock);
    if (changes.empty())
        return false;
    loggedOn = changes.front();
    changes.pop_front();
    return true;
}

bool LobbyConnection::TakeNote(std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    if (notes.empty())
        return false;
    line = std::move(notes.front());
    notes.pop_front();
    return true;
}

// Needs the lock held. The size is checked before the append, so the last message goes in whole
// and the buffer may end above kMaxOutgoing. Callers do not learn of a dropped message; if it was
// recorded in calls, it gets its failed result when the connection ends.
void LobbyConnection::Queue(const LobbyMessage& message) {
    // A service that reads nothing gets nothing more; the connection's loss
    // follows soon enough.
    if (outgoing.size() < kMaxOutgoing)
        WriteLobbyMessage(message, outgoing);
}

// True means an answer is owed and a StoreUserChange follows if the connection lasts. False means
// there is nothing to wait for: the name is at hand, the service recently did not know the user,
// or nobody is logged on.
bool LobbyConnection::AskUser(uint64_t user) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (names.count(user))
            return false;
        auto unknown = unknownUntil.find(user);
        if (unknown != unknownUntil.end() && unknown->second > NowMs())
            return false;
        if (!greeted)
            return false;
        // A second question while the first is under way sends nothing, yet is true because the
        // same answer serves both.
        if (!asked.insert(user).second)
            return true;
        LobbyMessage query;
        query.kind = LobbyKind::UserQuery;
        query.user = user;
        Queue(query);
        // The answer brings the port too, so LookUpPort need not repeat this query within the next
        // second.
        portAsked[user] = NowMs();
    }
    Wake();
    return true;
}

// Sends the same query as AskUser but leaves asked alone, so the answer updates the transport
// without a StoreUserChange. It is limited to one query a second per user: after one at 5000 ms, a
// call at 5900 is dropped and one at 6000 goes out.
void LobbyConnection::LookUpPort(uint64_t user) {
    {
        std::lock_guard<std::mutex> guard(lock);
        const int64_t now = NowMs();
        auto last = portAsked.find(user);
        if (!greeted || user == 0 || (last != portAsked.end() && now - last->second < 1000))
            return;
        portAsked[user] = now;
        LobbyMessage query;
        query.kind = LobbyKind::UserQuery;
        query.user = user;
        Queue(query);
    }
    Wake();
}

// Membership is not required. Nothing is recorded in calls, so no StoreResult comes of it.
bool LobbyConnection::AskLobbyData(uint64_t lobby) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted || lobby == 0)
            return false;
        LobbyMessage query;
        query.kind = LobbyKind::LobbyDataQuery;
        query.lobby = lobby;
        Queue(query);
    }
    Wake();
    return true;
}

bool LobbyConnection::AskPage() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted)
            return false;
        LobbyMessage query;
        query.kind = LobbyKind::PageQuery;
        Queue(query);
    }
    Wake();
    return true;
}

// Gives an answer out once. The separate flag tells an empty address from no answer yet.
bool LobbyConnection::TakePageAddress(std::string& address) {
    std::lock_guard<std::mutex> guard(lock);
    if (!pageAnswered)
        return false;
    pageAnswered = false;
    address = pageAddress;
    return true;
}

// Names outlive a disconnect, so this can still answer while logged off.
bool LobbyConnection::KnownName(uint64_t user, std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = names.find(user);
    if (found == names.end())
        return false;
    name = found->second;
    return true;
}

// True means a LobbyCreated result follows through dispatch, if there is one: from the service's
// answer, or as failed from Disconnect. The type is checked against its range before it is
// narrowed to one byte.
bool LobbyConnection::CreateLobby(StoreCall call, StoreLobbyType type, int32_t limit) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted || int32_t(type) < 0 || int32_t(type) > int32_t(StoreLobbyType::Invisible))
            return false;
        LobbyMessage create;
        create.kind = LobbyKind::CreateLobby;
        create.call = call;
        create.what = uint8_t(type);
        create.number = limit;
        Queue(create);
        // Recorded under the same lock as the queueing, so the thread cannot meet the answer
        // before the entry exists. HandleLobby closes the connection on an answer to a call it
        // does not find here.
        calls[call] = LobbyCallKind::Created;
    }
    Wake();
    return true;
}

// The result carries just the count; the ids are kept in listed and read one by one through
// ListedLobby.
bool LobbyConnection::ListLobbies(StoreCall call) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted)
            return false;
        LobbyMessage list;
        list.kind = LobbyKind::ListQuery;
        list.call = call;
        Queue(list);
        calls[call] = LobbyCallKind::List;
    }
    Wake();
    return true;
}

// Being queued is not being in: the lobby can be read here once its LobbyState has arrived, and
// the outcome comes as a LobbyEntered result.
bool LobbyConnection::JoinLobby(StoreCall call, uint64_t lobby) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted || lobby == 0)
            return false;
        LobbyMessage join;
        join.kind = LobbyKind::JoinLobby;
        join.call = call;
        join.lobby = lobby;
        Queue(join);
        calls[call] = LobbyCallKind::Entered;
    }
    Wake();
    return true;
}

// The local copy goes at once, without waiting for the service. When logged off there is nothing
// to do, since Disconnect has emptied the lobbies.
void LobbyConnection::LeaveLobby(uint64_t lobby) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted || lobby == 0)
            return;
        LobbyMessage leave;
        leave.kind = LobbyKind::LeaveLobby;
        leave.lobby = lobby;
        Queue(leave);
        lobbies.erase(lobby);
        // Otherwise KeepRecord would put these writes onto a later copy of the same lobby.
        std::erase_if(unconfirmed, [lobby](const LobbyMessage& write) { return write.lobby == lobby; });
    }
    Wake();
}

// Needs the lock held. A kept lobby may be one the user merely looked at, so having a copy is not
// enough: the user must be in its member list.
bool LobbyConnection::Member(uint64_t lobby) {
    auto found = lobbies.find(lobby);
    if (found == lobbies.end())
        return false;
    for (const LobbyRecordMember& member : found->second.record.members)
        if (member.user == identity.user)
            return true;
    return false;
}

// Changes the local copy first and then sends the write, so the game reads its own change back at
// once. The write stays in unconfirmed until the service acknowledges its number, and KeepRecord
// applies it again to copies that arrive before that.
bool LobbyConnection::WriteLobby(uint64_t lobby, LobbyWriteKind what, int32_t number, const std::string& key,
                                 const std::string& value) {
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = lobbies.find(lobby);
        if (!greeted || found == lobbies.end())
            return false;
        // The other kinds of write do not pass through this key and value check.
        if ((what == LobbyWriteKind::Data || what == LobbyWriteKind::MemberData) && !LobbyKeyValueFits(key, value))
            return false;
        LobbyMessage write;
        write.kind = LobbyKind::LobbyWrite;
        // A provisional number: lastWrite moves on only when the write is really sent. If the last
        // one sent was 7 and this write changes nothing, the next one that does is numbered 8 as
        // well.
        write.write = lastWrite + 1;
        write.lobby = lobby;
        write.what = uint8_t(what);
        write.number = number;
        write.key = key;
        write.value = value;
        // A write the local record refuses ends here, before it is numbered or sent.
        const LobbyWriteOutcome outcome = ApplyLobbyWrite(found->second.record, identity.user, write);
        if (outcome == LobbyWriteOutcome::NotOwner || outcome == LobbyWriteOutcome::NotMember ||
            outcome == LobbyWriteOutcome::TooManyKeys)
            return false;
        // The service holds what this copy holds: a write that changes
        // nothing here changes nothing there; a removal of no member fails.
        if (outcome == LobbyWriteOutcome::Unchanged)
            return what != LobbyWriteKind::RemoveMember;
        lastWrite++;
        Queue(write);
        // Kept in ascending order of number, which the WriteDone handling relies on. The move must
        // come after Queue has encoded the message.
        unconfirmed.push_back(std::move(write));
    }
    Wake();
    return true;
}

// The text is not added to the kept chat here; it appears there when the service sends it as a
// ChatEntry.
bool LobbyConnection::SendChat(uint64_t lobby, const void* bytes, int32_t size) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!greeted || !bytes || size < int32_t(kLobbyMinChat) || size > int32_t(kLobbyMaxChat) || !Member(lobby))
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        // The size has to count the closing zero byte: "hi" is a message of 3 bytes.
        if (p[size - 1] != 0)
            return false;
        LobbyMessage chat;
        chat.kind = LobbyKind::ChatSend;
        chat.lobby = lobby;
        chat.chat.assign(p, p + size);
        Queue(chat);
    }
    Wake();
    return true;
}

// Copies the record out, so the caller can read it without the lock while the thread replaces the
// original. Writes not yet acknowledged are included.
bool LobbyConnection::ReadLobby(uint64_t lobby, LobbyRecord& record) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = lobbies.find(lobby);
    if (found == lobbies.end())
        return false;
    record = found->second.record;
    return true;
}

// Member 0 selects the lobby's own data, another id that member's. A missing lobby, member or key
// gives an empty string, the same as a value that is empty.
std::string LobbyConnection::LobbyValue(uint64_t lobby, uint64_t member, const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = lobbies.find(lobby);
    if (found == lobbies.end())
        return {};
    const LobbyValues* values = nullptr;
    if (member == 0) {
        values = &found->second.record.data;
    } else {
        for (const LobbyRecordMember& m : found->second.record.members)
            if (m.user == member)
                values = &m.data;
    }
    if (!values)
        return {};
    auto value = values->find(key);
    return value == values->end() ? std::string() : value->second;
}

// Reads the latest list answer. An index outside it gives 0, as does any index after a disconnect.
uint64_t LobbyConnection::ListedLobby(int32_t index) {
    std::lock_guard<std::mutex> guard(lock);
    return index >= 0 && size_t(index) < listed.size() ? listed[size_t(index)] : 0;
}

// Returns the number of bytes copied, or 0 when the lobby or the entry is not kept. With a null
// buffer it still reports the sender but returns 0.
int32_t LobbyConnection::ChatEntry(uint64_t lobby, int32_t chatId, uint64_t* sender, void* buffer,
                                   int32_t capacity) {
    std::lock_guard<std::mutex> guard(lock);
    // Cleared first, so a failed lookup does not leave an earlier sender in the caller's variable.
    if (sender)
        *sender = 0;
    auto found = lobbies.find(lobby);
    if (found == lobbies.end())
        return 0;
    for (const auto& [id, entry] : found->second.chat) {
        if (id != chatId)
            continue;
        if (sender)
            *sender = entry.user;
        // A long entry is cut, not refused, and no zero byte is added: 12 bytes into a capacity of
        // 8 give the first 8. A negative capacity counts as 0.
        const int32_t size = std::min<int32_t>(int32_t(entry.chat.size()), std::max(capacity, 0));
        if (buffer && size > 0)
            std::memcpy(buffer, entry.chat.data(), size_t(size));
        return buffer ? size : 0;
    }
    return 0;
}

// Needs the lock held. Only the record is replaced; the chat kept for a lobby already known stays.
void LobbyConnection::KeepRecord(const LobbyRecord& record) {
    KeptLobby& kept = lobbies[record.lobby];
    kept.record = record;
    // The local user's writes still under way stay visible on the service's newer copy.
    for (const LobbyMessage& write : unconfirmed)
        if (write.lobby == record.lobby)
            ApplyLobbyWrite(kept.record, identity.user, write);
    if (lobbies.size() <= kMaxKeptLobbies)
        return;
    // A call adds at most one lobby, so dropping one is enough. The lobby just stored and those
    // the user is a member of are spared, so the map may stay above the limit when there is no
    // other to drop.
    for (auto other = lobbies.begin(); other != lobbies.end(); ++other) {
        if (other->first != record.lobby && !Member(other->first)) {
            lobbies.erase(other);
            return;
        }
    }
}

// Entered with guard locked; it may return either way. The branches that call the transport or
// dispatch unlock first, so those calls do not run under this lock. False tells Run to close the
// connection.
bool LobbyConnection::HandleLobby(const LobbyMessage& message, std::unique_lock<std::mutex>& guard) {
    switch (message.kind) {
    case LobbyKind::LobbyState: {
        KeepRecord(message.record);
        // Read before unlocking, as Member looks into the shared map.
        const bool member = Member(message.record.lobby);
        guard.unlock();
        // Members' ports reach the transport with the member list.
        if (transport && member)
            for (const LobbyRecordMember& m : message.record.members)
                if (m.user != identity.user && m.port != 0)
                    transport->SetPeer(m.user, m.address, m.port);
        return true;
    }
    case LobbyKind::CallResult: {
        auto call = calls.find(message.call);
        // Both the handle and the kind must match a call made here. As the entry is erased below,
        // a second answer to the same call ends up here too.
        if (call == calls.end() || call->second != LobbyCallKind(message.what)) {
            Problem("The lobby service answered a call it was not asked: connection closed");
            return false;
        }
        calls.erase(call);
        StoreResult result{StoreResultKind::LobbyCreated};
        if (LobbyCallKind(message.what) == LobbyCallKind::List) {
            // Stored before the result is queued, so the ids are in place when the game learns the
            // count.
            listed = message.lobbies;
            result.kind = StoreResultKind::LobbyList;
            result.count = int32_t(listed.size());
        } else if (LobbyCallKind(message.what) == LobbyCallKind::Entered) {
            result.kind = StoreResultKind::LobbyEntered;
        }
        result.code = StoreCodeOfLobbyCode(message.code);
        // Codes from this one upwards are also put into the notes; lower ones show only in the
        // result.
        if (message.code >= kLobbyCodeServiceFull)
            Note(std::string("The lobby service refused: ") + LobbyCodeText(message.code));
        result.id = message.lobby;
        guard.unlock();
        if (dispatch)
            dispatch->QueueResult(message.call, result);
        return true;
    }
    case LobbyKind::LobbyData:
        // A failed query drops the copy of a lobby the user only looked at. A member's copy stays.
        if (!message.success && !Member(message.lobby))
            lobbies.erase(message.lobby);
        guard.unlock();
        if (dispatch)
            dispatch->QueueEvent(StoreLobbyDataUpdate{message.lobby, message.member, message.success});
        return true;
    case LobbyKind::MembersChange:
        if (message.member == identity.user && message.change == kStoreMemberRemoved) {
            // No longer a member: the lobby is read no more, as after leaving it.
            lobbies.erase(message.lobby);
            // Writes still waiting must go with the copy, as in LeaveLobby.
            std::erase_if(unconfirmed, [&](const LobbyMessage& write) { return write.lobby == message.lobby; });
        }
        guard.unlock();
        if (dispatch)
            dispatch->QueueEvent(
                StoreLobbyMembersChange{message.lobby, message.member, message.changedBy, message.change});
        return true;
    case LobbyKind::ChatEntry: {
        auto found = lobbies.find(message.lobby);
        if (found == lobbies.end())
            return true;  // left meanwhile
        // The whole message is kept under its chat id. Past kLobbyChatKept the oldest goes, and
        // ChatEntry then returns 0 for that id.
        auto& chat = found->second.chat;
        chat.emplace_back(message.chatId, message);
        while (chat.size() > size_t(kLobbyChatKept))
            chat.pop_front();
        guard.unlock();
        if (dispatch)
            dispatch->QueueEvent(StoreLobbyChatMessage{message.lobby, message.user, 1, message.chatId});
        return true;
    }
    case LobbyKind::WriteDone:
        // One acknowledgement covers all writes up to its number: with 4, 5 and 7 waiting, a 5
        // leaves 7. Numbers missing because their lobby was left do no harm.
        while (!unconfirmed.empty() && unconfirmed.front().write <= message.write)
            unconfirmed.pop_front();
        return true;
    default:
        Problem("The lobby service sent a message only games send: connection closed");
        return false;
    }
}

// Opens the request methods without a welcome, and adds neither a change nor a note. A Welcome
// arriving afterwards would be taken as one too many, because Handle expects the flag to be unset.
void LobbyConnection::AssumeGreeted() {
    std::lock_guard<std::mutex> guard(lock);
    greeted = true;
}

// In network byte order; 0 stands for unknown and turns off the address comparison in
// NoteForeignDatagrams.
void LobbyConnection::RecordLinkAddress(uint32_t address) { linkAddress = address; }

// Needs the lock held, for Note. A mismatch is only reported; the connection stays up.
void LobbyConnection::NoteForeignDatagrams(uint32_t address, uint16_t port) {
    // The service counts the token only from this link's address (any of 127/8
    // being this machine), so an honest report names it and the UDP port.
    // Only a router between here and the service rewrites them; else another
    // sender had the token.
    const auto loopback = [](uint32_t a) { return (ntohl(a) >> 24) == 127; };
    // Two different loopback addresses count as the same machine, but a loopback address against
    // an outside one is a mismatch.
    const bool otherAddress =
        linkAddress != 0 && address != linkAddress && !(loopback(address) && loopback(linkAddress));
    const bool otherPort = identity.udpPort != 0 && port != identity.udpPort;
    if (!otherAddress && !otherPort)
        return;
    char shown[INET_ADDRSTRLEN] = "";
    char own[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, shown, sizeof shown);
    inet_ntop(AF_INET, &linkAddress, own, sizeof own);
    const std::string ownAddress = std::string("its address ") + own;
    const std::string ownPort = "port " + std::to_string(identity.udpPort);
    Note("The lobby service sees this game's datagrams from " + std::string(shown) + ":" + std::to_string(port) +
         ", not from " +
         (otherAddress && otherPort ? ownAddress + " and " + ownPort
          : otherAddress            ? ownAddress
                                    : "its " + ownPort));
}

// Takes the bytes of one recv, which may hold part of a message or several. The reader may accept
// fewer bytes than offered, so the loop alternates between feeding it and emptying it. An
// unfinished message stays in the reader for the next call.
bool LobbyConnection::Consume(const uint8_t* bytes, size_t size) {
    size_t taken = 0;
    for (;;) {
        taken += reader.Feed(bytes + taken, size - taken);
        LobbyMessage message;
        LobbyFault fault = LobbyFault::Ok;
        const LobbyStreamReader::Step step = reader.Next(message, fault);
        if (step == LobbyStreamReader::Step::Fault) {
            // Problem needs the lock, which Consume does not hold; Handle takes it for itself.
            std::lock_guard<std::mutex> guard(lock);
            Problem(std::string("The lobby service sent ") + LobbyFaultText(fault) + ": connection closed");
            return false;
        }
        if (step == LobbyStreamReader::Step::NeedMore) {
            // The reader wants more and there is more: go round and feed it the rest.
            if (taken >= size)
                return true;
            continue;
        }
        if (!Handle(message))
            return false;
    }
}

// Runs on the connection's thread; false makes Run disconnect. After the Hello from Connect, a
// Challenge is answered with a Proof and a Welcome completes the log-on. A UdpToken is accepted
// only after that.
bool LobbyConnection::Handle(const LobbyMessage& message) {
    std::unique_lock<std::mutex> guard(lock);
    switch (message.kind) {
    case LobbyKind::Welcome:
        if (greeted || message.user != identity.user) {
            Problem("The lobby service answered a greeting it was not sent: connection closed");
            return false;
        }
        greeted = true;
        // Ends the greeting deadline that Run checks.
        greetBy = 0;
        lastProblem.clear();
        changes.push_back(true);
        Note("Logged on to the lobby service on port " + std::to_string(settings.port) +
             (settings.host == "127.0.0.1" ? std::string() : " of " + settings.host) + " as " + identity.name +
             " (" + std::to_string(identity.user) + ")");
        SignalOutcome();
        return true;
    case LobbyKind::Challenge: {
        if (greeted || proven) {
            Problem("The lobby service sent a second challenge: connection closed");
            return false;
        }
        // Connect resets this, so one challenge is answered per connection.
        proven = true;
        LobbyMessage proof;
        proof.kind = LobbyKind::Proof;
        proof.publicKey = LobbyPublicKeyOf(identity.secretKey);
        // The signature takes in the service's nonce, so a proof from an earlier log-on does not
        // fit this one.
        proof.signature = SignLobbyLogOn(identity.secretKey, message.nonce, identity.user, identity.session);
        Queue(proof);
        guard.unlock();
        // This already is the connection's thread, but the proof lies in outgoing, which is
        // emptied at the top of Run's next pass. The wake makes the poll before that return at
        // once.
        Wake();
        return true;
    }
    case LobbyKind::UdpToken:
        if (!greeted) {
            Problem("The lobby service sent a token before the greeting's answer: connection closed");
            return false;
        }
        udpToken = message.nonce;
        udpTokenDue = true;
        // Time 0 makes the first datagram due immediately; a new token also starts the count of
        // tries afresh.
        udpTokenAt = 0;
        udpTokenTries = 0;
        guard.unlock();
        Wake();
        return true;
    case LobbyKind::UdpSeen:
        if (!udpTokenDue)
            return true;  // nothing was shown: nothing to check
        udpTokenDue = false;
        NoteForeignDatagrams(message.address, message.port);
        return true;
    // Picks the text by the reason; one that matches no case is described as another process of
    // the same user. The thread goes on trying after a refusal, at the slower pace Problem sets.
    case LobbyKind::Refused: {
        std::string why;
        if (message.reason == uint8_t(LobbyRefusal::NotTheUser))
            why = "Not logged on: the lobby service holds another key for user " + std::to_string(identity.user) +
                  "; this profile's key does not prove it";
        else if (message.reason == uint8_t(LobbyRefusal::RegistryFull))
            why = "Not logged on: the lobby service registers no more users";
        else if (message.reason == uint8_t(LobbyRefusal::Version))
            why = "Not logged on: the lobby service speaks protocol version " + std::to_string(message.version) +
                  ", this game version " + std::to_string(kLobbyProtocolVersion);
        else if (message.reason >= kLobbyCodeServiceFull)
            why = std::string("Not logged on: ") + LobbyCodeText(message.reason);
        else
            why = "Not logged on: another process of user " + std::to_string(identity.user) +
                  " is logged on to the lobby service";
        Problem(why);
        // A refusal is an outcome too, so Start need not wait out its time.
        SignalOutcome();
        return false;
    }
    case LobbyKind::UserInfo: {
        if (message.known) {
            names[message.user] = message.name;
            unknownUntil.erase(message.user);
        } else {
            // Until then AskUser returns false for this user instead of asking again.
            unknownUntil[message.user] = NowMs() + kUnknownRetryMs;
        }
        // Only AskUser leaves an entry here, so an answer to LookUpPort alone raises no event.
        const bool owed = asked.erase(message.user) > 0;
        guard.unlock();
        if (transport && message.online && message.port != 0 && message.user != identity.user)
            transport->SetPeer(message.user, message.address, message.port);
        if (owed && dispatch)
            dispatch->QueueEvent(StoreUserChange{message.user, 1});
        return true;
    }
    case LobbyKind::PageAddress:
        pageAnswered = true;
        pageAddress = message.value;
        return true;
    case LobbyKind::LinkKey:
        guard.unlock();
        if (transport && message.member != identity.user)
            transport->SetPeerKey(message.member, message.session, message.keyNumber, message.linkKey);
        return true;
    case LobbyKind::JoinRequest:
        guard.unlock();
        if (dispatch)
            dispatch->QueueEvent(StoreLobbyJoinRequest{message.lobby, message.inviter});
        return true;
    default:
        return HandleLobby(message, guard);
    }
}

// Runs on the connection's thread and may take up to about kConnectWaitMs. True means that the TCP
// connection stands and the Hello is ready to send, not that the user is logged on.
bool LobbyConnection::Connect() {
    // Close-on-exec keeps the socket out of a service program started by SpawnService.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.port);
    if (!ResolveLobbyHost(settings.host, address.sin_addr.s_addr) || !ConnectBounded(fd, address)) {
        close(fd);
        return false;
    }
    socketFd = fd;
    // SendUdpToken sends its datagrams to this same host and port.
    serviceAddress = address.sin_addr.s_addr;
    sockaddr_in local{};
    socklen_t localSize = sizeof local;
    RecordLinkAddress(getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
                              local.sin_family == AF_INET
                          ? local.sin_addr.s_addr
                          : 0);
    // Half a message left from the last connection must not be joined to the new stream.
    reader = LobbyStreamReader();
    sending.clear();
    LobbyMessage hello;
    hello.kind = LobbyKind::Hello;
    hello.user = identity.user;
    hello.session = identity.session;
    hello.port = identity.udpPort;
    hello.name = identity.name;
    // Written straight into sending, so it goes ahead of whatever the game queues.
    WriteLobbyMessage(hello, sending);
    std::lock_guard<std::mutex> guard(lock);
    // Requests made while no connection was there went nowhere and were answered false.
    outgoing.clear();
    proven = false;
    udpTokenDue = false;
    greetBy = NowMs() + kGreetingWaitMs;
    return true;
}

// Called on Run's passes while connected. It repeats the token until UdpSeen clears udpTokenDue;
// the intervals are lower bounds, since a pass may come later.
void LobbyConnection::SendUdpToken() {
    std::vector<uint8_t> datagram;
    {
        std::lock_guard<std::mutex> guard(lock);
        const int64_t now = NowMs();
        if (!udpTokenDue || !transport || now < udpTokenAt)
            return;
        // Datagrams get lost; after a while the service is asked less often.
        udpTokenAt = now + (udpTokenTries < 40 ? kUdpTokenIntervalMs : 8 * kUdpTokenIntervalMs);
        // The first 40 datagrams go at the short interval and later ones at eight times that. The
        // count passes 40 once per token, so the note appears once.
        if (++udpTokenTries == 40)
            Note("The lobby service has not seen this game's datagrams yet; other players cannot reach it until it does");
        datagram = MakeLobbyUdpHello(udpToken);
    }
    transport->SendToService(serviceAddress, settings.port, datagram);
}

// Leaves the socket non-blocking, which Run's recv and send depend on: a blocking send could hold
// up the whole thread.
bool LobbyConnection::ConnectBounded(int fd, const sockaddr_in& address) {
    // A loopback connect is answered at once; one across a network may hang
    // for minutes, and the store must still stop at once when asked.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    const int64_t end = NowMs() + kConnectWaitMs;
    for (;;) {
        const int64_t left = end - NowMs();
        {
            std::lock_guard<std::mutex> guard(lock);
            // Checked on every round, so a stop ends the wait. It also keeps a negative time from
            // poll, which would take it as waiting for ever.
            if (stopping || left <= 0)
                return false;
        }
        pollfd polls[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        if (poll(polls, wakeFd >= 0 ? 2 : 1, int(left)) < 0 && errno != EINTR)
            return false;
        // Emptied so the next poll can sleep again. With no wake event the second entry is not
        // polled and its revents stays 0.
        if (polls[1].revents & POLLIN) {
            uint64_t value;
            [[maybe_unused]] const ssize_t got = read(wakeFd, &value, sizeof value);
        }
        // Becoming ready means the attempt is over, not that it worked; SO_ERROR tells which.
        if (polls[0].revents) {
            int error = 0;
            socklen_t size = sizeof error;
            return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
}

// Runs on the connection's thread and takes the lock itself, so it must be called without it.
// Known names are kept, while lobbies, lists and open questions belong to the connection and go.
void LobbyConnection::Disconnect(const std::string& why) {
    if (socketFd >= 0)
        close(socketFd);
    socketFd = -1;
    sending.clear();
    std::lock_guard<std::mutex> guard(lock);
    // An attempt that ended before the welcome adds no log-off, so changes report a loss only
    // after a log-on.
    if (greeted) {
        greeted = false;
        changes.push_back(false);
        Note("Logged off from the lobby service: " + why);
    }
    greetBy = 0;
    udpTokenDue = false;
    // The answers owed are lost with the connection; the game asks again.
    asked.clear();
    portAsked.clear();
    outgoing.clear();
    // The service let go of this user's lobbies with the connection.
    lobbies.clear();
    unconfirmed.clear();
    listed.clear();
    if (dispatch) {
        // Each call still open gets a failed result of its own kind, so the game is not left
        // waiting for an answer that cannot come.
        for (const auto& [call, what] : calls) {
            StoreResult failed{what == LobbyCallKind::Created ? StoreResultKind::LobbyCreated
                               : what == LobbyCallKind::List  ? StoreResultKind::LobbyList
                                                              : StoreResultKind::LobbyEntered};
            failed.code = kStoreFailed;
            dispatch->QueueResult(call, failed, true);
        }
    }
    calls.clear();
    // At least 50 ms (200 / 4) pass before the next attempt, and a later time set by Problem is
    // kept.
    if (retryAt < NowMs() + kConnectRetryMs / 4)
        retryAt = NowMs() + kConnectRetryMs / 4;
}

// True means the first child was started, not that a service runs: a failed second fork or exec
// goes unnoticed here, and Run finds out by trying to connect.
bool LobbyConnection::SpawnService() {
    if (settings.serviceProgram.empty() || access(settings.serviceProgram.c_str(), X_OK) != 0)
        return false;
    // Everything the children use is made before the fork: after it, only
    // calls that are safe in a child of a threaded process.
    std::string program = settings.serviceProgram;
    std::string portOption = "--port";
    std::string port = std::to_string(settings.port);
    char* argv[] = {program.data(), portOption.data(), port.data(), nullptr};
    const std::string logPath = LobbyLogPath();
    if (!logPath.empty())
        OsCreateDirectories(logPath.substr(0, logPath.rfind('/')));
    // Close-on-exec closes this descriptor in the service, but the copies dup2 makes on 1 and 2 do
    // not carry the flag and stay open.
    const int logFd = logPath.empty() ? -1 : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = fork();
    if (child == 0) {
        // Its own session, and a grandchild of ours: never our zombie, never
        // ended with our process group.
        setsid();
        // The first child ends at once, whether or not this fork worked, so the waitpid below is
        // short and the service is not our direct child.
        if (fork() != 0)
            _exit(0);
        const int out = logFd >= 0 ? logFd : nullFd;
        if (nullFd >= 0)
            dup2(nullFd, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(argv[0], argv);
        // Reached when execv failed. _exit skips the exit handlers and buffered output copied from
        // the game's process.
        _exit(127);
    }
    if (logFd >= 0)
        close(logFd);
    if (nullFd >= 0)
        close(nullFd);
    if (child < 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// The thread's loop: take over queued bytes, connect if needed, wait for something to happen, then
// check deadlines, read and write. Only the stopping flag ends it.
void LobbyConnection::Run() {
    int64_t nextSpawn = 0;
    // Set from starting a service until a connection succeeds. Meanwhile a failed connect may just
    // mean it is still coming up, so no outcome is signalled.
    bool startedOne = false;
    std::vector<uint8_t> buffer(16 * 1024);
    for (;;) {
        int64_t now = NowMs();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                break;
            // Without a socket the bytes stay in outgoing, and the next successful Connect
            // discards them.
            if (socketFd >= 0) {
                sending.insert(sending.end(), outgoing.begin(), outgoing.end());
                outgoing.clear();
            }
        }
        // The upper bound of a wait, so the token and the greeting deadline are looked after even
        // when no traffic arrives.
        int64_t waitMs = 250;
        if (socketFd < 0) {
            int64_t at;
            {
                std::lock_guard<std::mutex> guard(lock);
                at = retryAt;
            }
            if (now >= at) {
                if (!Connect()) {
                    bool started = false;
                    if (settings.mayStartService && now >= nextSpawn) {
                        nextSpawn = now + kSpawnIntervalMs;
                        started = SpawnService();
                        startedOne = startedOne || started;
                    }
                    std::lock_guard<std::mutex> guard(lock);
                    // Without a service to wait for, the first answer is "none".
                    if (!started && !startedOne)
                        SignalOutcome();
                    // After a start at 5000 ms the next attempt is due at 5040, otherwise at 5200.
                    retryAt = now + (started ? kStartedRetryMs : kConnectRetryMs);
                } else {
                    startedOne = false;
                }
            }
            std::lock_guard<std::mutex> guard(lock);
            // A fresh connection does not wait, so its Hello leaves in this same pass. Otherwise
            // the wait is at least 1 ms, since a negative one would block poll without limit.
            waitMs = socketFd >= 0 ? 0 : std::max<int64_t>(1, retryAt - now);
        }
        // Writability is asked for only with bytes to send; an idle socket is nearly always
        // writable and the loop would spin.
        pollfd polls[2] = {{wakeFd, POLLIN, 0}, {socketFd, short(POLLIN | (sending.empty() ? 0 : POLLOUT)), 0}};
        const nfds_t count = socketFd >= 0 ? 2 : 1;
        if (poll(polls, count, int(std::min<int64_t>(waitMs, 250))) < 0 && errno != EINTR)
            continue;
        if (polls[0].revents & POLLIN) {
            uint64_t value;
            // Drained before the next pass collects outgoing. A request queued after this read
            // sets the event again, so it is not left lying.
            [[maybe_unused]] const ssize_t got = read(wakeFd, &value, sizeof value);
        }
        if (socketFd < 0 || count < 2)
            continue;
        SendUdpToken();
        bool silent = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (greetBy != 0 && NowMs() > greetBy) {
                Problem("Not logged on: what answers on port " + std::to_string(settings.port) +
                        " does not answer a greeting");
                greetBy = 0;
                silent = true;
            }
        }
        // Handled outside the block above, because Disconnect takes the same lock.
        if (silent) {
            Disconnect("no answer to the greeting");
            continue;
        }
        // Hang-ups and errors go through recv as well: it first gives the data still there, then
        // reports the end.
        if (polls[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = recv(socketFd, buffer.data(), buffer.size(), 0);
            // 0 is the service's orderly close. The excepted errors just mean nothing could be
            // read now.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                Disconnect("the connection was lost");
                continue;
            }
            if (got > 0 && !Consume(buffer.data(), size_t(got))) {
                Disconnect("the connection was closed");
                continue;
            }
        }
        // Tries to send without waiting for POLLOUT. When the socket's buffer is full the rest
        // stays and the next poll asks for writability.
        while (!sending.empty()) {
            const ssize_t sent = send(socketFd, sending.data(), sending.size(), MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            if (sent <= 0) {
                Disconnect("the connection was lost");
                break;
            }
            // A partial send keeps the remainder in order: 300 of 1000 bytes sent leave 700 for
            // the next round.
            sending.erase(sending.begin(), sending.begin() + sent);
        }
    }
}
