/*
 * Runs a lobby service for games on one machine, and the one-shot commands that talk to it.
 * RunLobbyService owns the sockets and polls them; it hands bytes to LobbyService under a
 * connection id, sends what the service queued for that id, and calls Pump once a pass. A
 * connection becomes a user through Hello, Challenge, Proof and Greet; after that its requests go
 * through budgets to the lobby table, which answers through SendToUser. The service reckons with
 * the time last given to Pump, so calls between two Pumps share one time. A connection the service
 * gives up inside a call is noted as dropped and closed later by the loop.
 */
#include "platform/store/local/lobby_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/os/system.h"
#include "platform/os/user_file.h"
#include "platform/store/local/service_pages.h"
#include "platform/store/local/workshop_page.h"
#include "platform/store/store.h"

// The first line of a cause is written at once and opens a window; later ones inside the window
// are counted, and just the newest of them is kept. Of five like lines in one window, one is
// written now and the fifth comes later with "(4 lines like this within a second not written)".
void LobbyLogThrottle::Write(const std::string& line, int64_t now) {
    // try_emplace leaves a known cause as it is. A fresh one has not been written yet, so its time
    // says nothing and the window test is passed over.
    auto [entry, fresh] = causes.try_emplace(CauseOf(line));
    Cause& cause = entry->second;
    if (!fresh && now - cause.at < kWindowMs) {
        cause.held++;
        cause.last = line;
        return;
    }
    // The held lines are older than this one, so their summary goes out first and the log stays in
    // order.
    if (cause.held > 0)
        TellHeld(cause, now);
    cause.at = now;
    sink(line);
}

// The summary counts as a written line: it opens a new window, so a steady flood gives about one
// line a window rather than a summary followed by a fresh line.
void LobbyLogThrottle::TellHeld(Cause& cause, int64_t now) {
    sink(cause.last + " (" + std::to_string(cause.held) + (cause.held == 1 ? " line" : " lines") +
         " like this within a second not written)");
    cause.held = 0;
    cause.last.clear();
    cause.at = now;
}

// Write tells held lines when another of the cause comes; this tells them for a cause that went
// quiet. A cause with nothing held for a whole window is forgotten, which keeps the map from
// growing with every text ever logged. One just told stays for another window, as TellHeld moved
// its time.
void LobbyLogThrottle::Sweep(int64_t now) {
    // A few times a second is soon enough, and a busy service's passes come far more often.
    if (now - sweptAt < kWindowMs / 4)
        return;
    sweptAt = now;
    // No step in the loop head: erase already gives the next entry, and the other two branches
    // step on themselves.
    for (auto entry = causes.begin(); entry != causes.end();) {
        Cause& cause = entry->second;
        if (now - cause.at < kWindowMs) {
            ++entry;
        } else if (cause.held > 0) {
            TellHeld(cause, now);
            ++entry;
        } else {
            entry = causes.erase(entry);
        }
    }
}

std::string LobbyLogThrottle::CauseOf(const std::string& line) {
    std::string cause;
    for (size_t at = 0; at < line.size();) {
        const char c = line[at];
        if (c == '(') {
            // A name or a code in brackets: not what tells causes apart.
            const size_t close = line.find(')', at);
            cause += "()";
            // The first closing bracket ends the skipped part. With none, the rest of the line is
            // skipped and the loop ends.
            at = close == std::string::npos ? line.size() : close + 1;
        } else if (c >= '0' && c <= '9') {
            const size_t end = line.find_first_not_of("0123456789", at);
            const size_t length = (end == std::string::npos ? line.size() : end) - at;
            // A user's number is kept so that a flood from one user does not hold back the lines
            // of another. The test looks at the end of the cause built so far, which is what stood
            // just before the digits.
            const bool user = cause.size() >= 5 && cause.compare(cause.size() - 5, 5, "user ") == 0;
            cause += user ? line.substr(at, length) : std::string("#");
            at += length;
        } else {
            cause += c;
            ++at;
        }
    }
    return cause;
}

// Members are built in the order the class declares them, not in the order here: log has to be
// declared before table and registry, which take it. The log function reads the service's time at
// each call, so the throttle sees the current pass.
LobbyService::LobbyService(LogSink sink)
    : throttle(std::move(sink)),
      log([this](const std::string& line) { throttle.Write(line, now); }),
      table([this](uint64_t user, const LobbyMessage& message) { SendToUser(user, message); }, log),
      registry(log) {
    // What a change sends to others is known after the table has sent it, so it is charged
    // afterwards and may leave a debt, which OwesFanOut looks at before the next change.
    table.SetFanOutCharge([this](uint64_t user, size_t bytes) { ChargeFanOut(user, bytes); });
}

// Messages to a user without a connection are let go silently. The lookup with at relies on
// Disconnect erasing the user before the connection he points to.
void LobbyService::SendToUser(uint64_t user, const LobbyMessage& message) {
    auto found = users.find(user);
    if (found == users.end() || found->second.client < 0)
        return;
    Send(found->second.client, clients.at(found->second.client), message);
}

// Takes the address in host byte order. A connection over a limit still gets an id and a record,
// since its refusal has to be queued and sent before the loop closes it.
int32_t LobbyService::Connect(uint32_t address) {
    const int32_t id = nextClient++;
    Client& client = clients[id];
    client.address = address;
    client.connectedAt = now;
    client.drainedAt = now;
    // Both counts already include this connection, so a limit of 8 would serve the eighth and
    // refuse the ninth.
    const size_t fromAddress = ++perAddress[AddressKey(address)];
    if (clients.size() > kMaxConnections)
        Refuse(id, client, kLobbyCodeServiceFull);
    else if (fromAddress > kMaxConnectionsPerAddress)
        Refuse(id, client, kLobbyCodeAddressFull);
    return id;
}

void LobbyService::Refuse(int32_t id, Client& client, int32_t code) {
    log(std::string("refused a connection: ") + LobbyCodeText(code));
    // The cast relies on the refusal codes having the same numbers as the LobbyRefusal values.
    Refuse(id, client, LobbyRefusal(code));
}

// The service's clock and housekeeping, run once a pass. The time is set first because everything
// below measures against it. Connections to be closed are only noted in dropped: erasing them here
// would break the walk over clients.
void LobbyService::Pump(int64_t time) {
    now = time;
    throttle.Sweep(now);
    table.Flush();
    if (now - budgetsPrunedAt >= 60000) {
        // A user quiet for ten minutes has his budgets full again anyway.
        budgetsPrunedAt = now;
        // Forgetting a user's budgets equals refilling them, because Refill starts a credit it has
        // not seen at its full burst.
        std::erase_if(budgets, [this](const auto& entry) { return now - entry.second.usedAt >= 600000; });
    }
    for (auto& [id, client] : clients) {
        // This also ends commands that linger, as a command is not greeted even after its proof.
        if (!client.greeted && now - client.connectedAt >= kLobbyGreetingMs) {
            log("dropped " + Who(client) + ": " + LobbyCodeText(kLobbyCodeGreetingLate));
            dropped.push_back(id);
            // The far future makes the difference above negative from now on, so the connection is
            // not noted again on a later pass.
            client.connectedAt = INT64_MAX;  // once
        } else if (client.out.size() > kMaxQueuedBytes && now - client.drainedAt >= kStallMs &&
                   client.drainedAt != INT64_MAX) {
            log("dropped " + Who(client) + ": it reads too slowly");
            dropped.push_back(id);
            // This value marks the connection as given up: Send queues nothing more for it,
            // ContinueLists stops, and Sent leaves the mark alone.
            client.drainedAt = INT64_MAX;
        }
        // Lists go out in portions; each pass adds more once the client has read enough of what is
        // queued.
        ContinueLists(client);
    }
}

// Names a connection for the log. A command that proved its user is not greeted, so it has to be
// tested first or it would read as a nameless connection. The name stands in brackets, where
// CauseOf ignores it, and the number after "user ", where it is kept.
std::string LobbyService::Who(const Client& client) const {
    if (client.speaksForUser)
        return "a command for user " + std::to_string(client.user);
    if (!client.greeted)
        return "a connection";
    auto user = users.find(client.user);
    return "user " + std::to_string(client.user) + " (" + (user != users.end() ? user->second.name : "") + ")";
}

// Forgets a connection, and logs its user off only if this is still the user's connection. After a
// reconnect the old connection is no longer greeted, so its end leaves the user's new one alone.
// An unknown id is ignored.
void LobbyService::Disconnect(int32_t id) {
    auto found = clients.find(id);
    if (found == clients.end())
        return;
    Client& client = found->second;
    if (client.reader.InMessage())
        log(Who(client) + " closed in the middle of a message");
    // An unused token must go with its connection: ReceiveDatagram looks up the connection of any
    // token it finds and expects it to exist.
    if (client.hasToken)
        udpTokens.erase(client.udpToken);
    if (client.greeted) {
        User& user = users[client.user];
        if (user.client == id) {
            // Cleared before the table is called, so that what the table sends while the user
            // leaves is not queued for the closing connection. The user himself is erased last,
            // since the log line still reads his name.
            user.client = -1;
            user.port = 0;
            user.address = 0;
            table.SetEndpoint(client.user, 0, 0);
            log("log-off " + Who(client));
            table.LeaveAll(client.user, kStoreMemberDisconnected);
            table.SetSession(client.user, 0);
            users.erase(client.user);
        }
    }
    // Greet takes a logged-on connection out of the address's count, so the flag keeps it from
    // being taken off twice. An address at zero is erased to keep the map small.
    if (client.countedByAddress && --perAddress[AddressKey(client.address)] == 0)
        perAddress.erase(AddressKey(client.address));
    clients.erase(found);
}

// Cuts a piece of the stream into messages and handles them in order. A piece may end inside a
// message: the reader keeps that part until the next call. False tells the loop to drop the
// connection, after a faulty message or one Handle would not accept.
bool LobbyService::Receive(int32_t id, const uint8_t* bytes, size_t size) {
    auto found = clients.find(id);
    if (found == clients.end())
        return false;
    size_t taken = 0;
    for (;;) {
        Client& client = clients.at(id);
        taken += client.reader.Feed(bytes + taken, size - taken);
        LobbyMessage message;
        LobbyFault fault = LobbyFault::Ok;
        const LobbyStreamReader::Step step = client.reader.Next(message, fault);
        if (step == LobbyStreamReader::Step::Fault) {
            log("dropped " + Who(client) + ": " + LobbyFaultText(fault));
            return false;
        }
        if (step == LobbyStreamReader::Step::NeedMore) {
            // All bytes are with the reader and it still wants more, so the rest comes with the
            // next piece. While bytes are left over, the loop goes round to feed them.
            if (taken >= size)
                return true;
            continue;
        }
        // Marks whose request is being handled. Send is stricter with that connection: a queue it
        // filled by its own asking gets no time to drain.
        answering = id;
        const bool kept = Handle(id, client, message);
        answering = 0;
        if (!kept)
            return false;
    }
}

// Points at the live queue, so the loop sees it shrink as it reports sent bytes; null for an
// unknown id.
const std::vector<uint8_t>* LobbyService::Outgoing(int32_t id) const {
    auto found = clients.find(id);
    return found == clients.end() ? nullptr : &found->second.out;
}

void LobbyService::Sent(int32_t id, size_t bytes) {
    auto found = clients.find(id);
    if (found == clients.end())
        return;
    std::vector<uint8_t>& out = found->second.out;
    out.erase(out.begin(), out.begin() + ptrdiff_t(std::min(bytes, out.size())));
    // Any progress restarts the stall clock. The mark of a connection given up is kept, or a late
    // send would bring it back to life.
    if (bytes > 0 && found->second.drainedAt != INT64_MAX)
        found->second.drainedAt = now;
}

// Learns where a user's game sends from: the datagram carries the token given over the user's TCP
// connection, which ties the two together. The address comes in network byte order and the port in
// host order. A datagram that does not fit is ignored without an answer.
void LobbyService::ReceiveDatagram(const uint8_t* bytes, size_t size, uint32_t address, uint16_t port) {
    LobbyNonce token;
    if (!ParseLobbyUdpHello(bytes, size, token) || address == 0 || port == 0)
        return;
    auto found = udpTokens.find(token);
    if (found == udpTokens.end())
        return;
    const int32_t id = found->second;
    Client& client = clients.at(id);
    auto user = users.find(client.user);
    // After a reconnect the old connection keeps its token until it is closed; this check keeps
    // that token from setting the user's endpoint.
    if (!client.greeted || user == users.end() || user->second.client != id)
        return;
    if (user->second.address == address && user->second.port == port)
        return;  // a repeat while the answer was under way
    // The token travels in the clear: it counts only from the address of its own
    // connection (any of 127/8 for one on this machine), and only once.
    if (AddressKey(ntohl(address)) != AddressKey(client.address)) {
        if (now - client.foreignTokenLogAt >= 1000) {
            client.foreignTokenLogAt = now;
            log("a datagram with the token of " + Who(client) + " came from another address: ignored");
        }
        return;
    }
    // Charged before the token is used up, so a game refused here can repeat the same datagram
    // once its budget has recovered.
    if (!Take(client.user, MemberAction::EndpointReport))
        return;
    udpTokens.erase(found);
    client.hasToken = false;
    user->second.address = address;
    user->second.port = port;
    char shown[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, shown, sizeof shown);
    log(Who(client) + " sends datagrams from " + shown + ":" + std::to_string(port));
    LobbyMessage seen;
    seen.kind = LobbyKind::UdpSeen;
    seen.address = address;
    seen.port = port;
    Send(id, client, seen);
    table.SetEndpoint(client.user, address, port);
}

// The loop closes such a connection when its queue is empty, so the last answer still gets out.
bool LobbyService::CloseWhenSent(int32_t id) const {
    auto found = clients.find(id);
    return found != clients.end() && found->second.closeWhenSent;
}

// Hands the list over and leaves an empty one. An id may be in it twice, as when a user reconnects
// just after his old connection was given up for slow reading; the loop's drop ignores an id it no
// longer has.
std::vector<int32_t> LobbyService::TakeDropped() {
    std::vector<int32_t> taken;
    taken.swap(dropped);
    return taken;
}

size_t LobbyService::LoggedOnCount() const {
    size_t count = 0;
    for (const auto& [id, user] : users)
        count += user.client >= 0 ? 1 : 0;
    return count;
}

// The name is left untouched when the answer is false. Disconnect erases a user, so a name is
// known while he is logged on.
bool LobbyService::KnownName(uint64_t user, std::string& name) const {
    auto found = users.find(user);
    if (found == users.end())
        return false;
    name = found->second.name;
    return true;
}

// Queues a message and judges whether the client keeps up. Nothing is written to a socket here:
// the loop does that.
void LobbyService::Send(int32_t id, Client& client, const LobbyMessage& message) {
    if (client.drainedAt == INT64_MAX)
        return;  // already dropped
    // The stall clock starts when something begins to wait. Without this, a client idle for an
    // hour would count as stalled at its first message.
    if (client.out.empty())
        client.drainedAt = now;
    WriteLobbyMessage(message, client.out);
    if (client.out.size() <= kMaxQueuedBytes)
        return;
    // A queue others filled is held while its client reads; one filled by
    // the client's own asking, or past the hard bound, is not.
    if (id == answering || client.out.size() > kMaxHeldBytes || now - client.drainedAt >= kStallMs) {
        log("dropped " + Who(client) + ": it reads too slowly");
        // Noted, not closed: callers up the stack still hold references to this connection.
        dropped.push_back(id);
        client.drainedAt = INT64_MAX;
    }
}

// Sorts messages by what the connection has shown of itself. Hello and Proof lead to a log-on,
// Invite and UserList may come from a command without one, and the requests after the switch need
// a greeted game. True keeps the connection, also when it is refused with an answer; false drops
// it at once.
bool LobbyService::Handle(int32_t id, Client& client, const LobbyMessage& message) {
    if (client.closeWhenSent)
        return true;  // nothing more is read from a connection that is being closed
    switch (message.kind) {
    case LobbyKind::Hello:
        // One greeting a connection. An earlier Invite or UserList has already made it a command,
        // so a Hello after those is turned away too.
        if (client.greeted || client.command || client.challenged) {
            log("dropped " + Who(client) + ": a second greeting");
            return false;
        }
        client.command = message.flags == kLobbyHelloCommand;
        return Challenge(id, client, message);
    case LobbyKind::Proof:
        if (client.greeted || !client.challenged) {
            log("dropped " + Who(client) + ": a proof without a challenge");
            return false;
        }
        return CheckProof(id, client, message);
    case LobbyKind::Invite:
        // A connection that asks this without a log-on is a command, and Invite closes a command's
        // connection after its answer.
        if (!client.greeted)
            client.command = true;
        Invite(id, client, message);
        return true;
    case LobbyKind::UserList:
        // A command's proof is good for an invitation; asking for anything else ends the
        // connection.
        if (client.speaksForUser) {
            log("dropped a command of " + Who(client) + ": it asked for more than its invitation");
            return false;
        }
        if (!client.greeted)
            client.command = true;
        ListUsers(id, client);
        return true;
    case LobbyKind::UserQuery:
    case LobbyKind::PageQuery:
    case LobbyKind::LobbyDataQuery:
    case LobbyKind::CreateLobby:
    case LobbyKind::ListQuery:
    case LobbyKind::JoinLobby:
    case LobbyKind::LeaveLobby:
    case LobbyKind::LobbyWrite:
    case LobbyKind::ChatSend:
        if (client.speaksForUser) {
            log("dropped a command of " + Who(client) + ": it asked for more than its invitation");
            return false;
        }
        break;
    default:
        log("dropped " + Who(client) + ": a message only the service sends");
        return false;
    }
    if (!client.greeted) {
        log("dropped " + Who(client) + ": a request before the greeting");
        return false;
    }
    const bool query = message.kind == LobbyKind::PageQuery || message.kind == LobbyKind::UserQuery ||
                       message.kind == LobbyKind::LobbyDataQuery || message.kind == LobbyKind::ListQuery;
    const bool entry = message.kind == LobbyKind::CreateLobby || message.kind == LobbyKind::JoinLobby;
    // Queries, creating and joining are paid for before the table does any work. A message is one
    // kind or the other, so at most one budget is touched. Writes and chat are charged in
    // HandleLobby, where they are refused differently.
    if ((query && !Take(client.user, MemberAction::Query)) || (entry && !Take(client.user, MemberAction::JoinLeave))) {
        AnswerTooFast(id, client, message);
        return true;
    }
    if (message.kind == LobbyKind::PageQuery) {
        LobbyMessage page;
        page.kind = LobbyKind::PageAddress;
        // The page is on this machine's loopback: no use to a game elsewhere,
        // and any of 127/8 is a game of this machine.
        if (pageIssuer && AddressKey(client.address) == kLoopbackAddress)
            page.value = pageIssuer(client.user, client.session);
        // Sent even without an address in it, so that the game is not left waiting.
        Send(id, client, page);
        return true;
    }
    if (message.kind == LobbyKind::UserQuery) {
        LobbyMessage info;
        info.kind = LobbyKind::UserInfo;
        info.user = message.user;
        auto user = users.find(message.user);
        // An unknown user is answered as well, with the known mark not set.
        if (user != users.end()) {
            info.known = 1;
            info.name = user->second.name;
            info.online = user->second.client >= 0 ? 1 : 0;
            // Where a player can be reached is for those who play with him.
            if (message.user == client.user || table.ShareLobby(client.user, message.user)) {
                info.port = user->second.port;
                info.address = user->second.address;
            }
        }
        Send(id, client, info);
        return true;
    }
    HandleLobby(client, message);
    return true;
}

uint32_t LobbyService::AddressKey(uint32_t address) {
    // Any 127.x source is this machine: one address, however many it uses.
    return (address >> 24) == 127 ? kLoopbackAddress : address;
}

// Limits new users from one address with a credit that refills over time. It is kept in units of
// 1/60000 of a registration, so milliseconds times the rate a minute needs no division. At a rate
// of 6 a minute, 10000 ms bring back 60000 units, which is one registration.
bool LobbyService::TakeRegistration(uint32_t address) {
    Credit& credit = registrations[AddressKey(address)];
    const int64_t full = kRegistrationBurst * 60000;
    // An address not seen before starts with the full burst, and a long quiet time brings back no
    // more than that.
    credit.left = !credit.used ? full : std::min(full, credit.left + (now - credit.at) * kRegistrationsPerMinute);
    credit.used = true;
    credit.at = now;
    if (credit.left >= 60000) {
        credit.left -= 60000;
        return true;
    }
    if (now - credit.refusedLogAt >= 1000) {
        credit.refusedLogAt = now;
        log("new users from one address refused (code " + std::to_string(kLobbyCodeTooFast) + "): more than " +
            std::to_string(kRegistrationsPerMinute) + " a minute");
    }
    return false;
}

// Brings one credit of a user up to the present and gives it back for the caller to spend from.
// The unit is 1/60000 of what the budget counts, as in TakeRegistration. A credit below zero,
// which ChargeFanOut can leave, recovers at the same rate.
LobbyService::Credit& LobbyService::Refill(uint64_t user, MemberAction action) {
    const MemberBudget& budget = kMemberBudgets[size_t(action)];
    Budgets& of = budgets[user];
    of.usedAt = now;
    Credit& credit = of.credit[size_t(action)];
    const int64_t full = budget.burst * 60000;
    credit.left = !credit.used ? full : std::min(full, credit.left + (now - credit.at) * budget.perMinute);
    credit.used = true;
    // The time moves along with the credit, or the same milliseconds would be counted again at the
    // next call.
    credit.at = now;
    return credit;
}

// All or nothing: a refusal spends no credit, and an amount above the burst cannot be granted
// however long the user waits. Refusals are logged at most once a second for each credit.
bool LobbyService::Take(uint64_t user, MemberAction action, int64_t amount) {
    Credit& credit = Refill(user, action);
    if (credit.left >= amount * 60000) {
        credit.left -= amount * 60000;
        return true;
    }
    if (now - credit.refusedLogAt >= 1000) {
        credit.refusedLogAt = now;
        const MemberBudget& budget = kMemberBudgets[size_t(action)];
        // Shown in the handier unit: 120 a minute reads as 2 a second, 30 stays 30 a minute.
        const bool perSecond = budget.perMinute >= 60;
        log(std::string(budget.what) + " user " + std::to_string(user) + " refused (code " +
            std::to_string(kLobbyCodeTooFast) + "): more than " +
            std::to_string(perSecond ? budget.perMinute / 60 : budget.perMinute) + " " + budget.unit + " a " +
            (perSecond ? "second" : "minute"));
    }
    return false;
}

// The cost of a change is not known beforehand, so it is let through as long as any credit is
// left, however little, and the debt it may leave holds up the next ones. Nothing is spent here.
bool LobbyService::OwesFanOut(uint64_t user) {
    Credit& credit = Refill(user, MemberAction::FanOutByte);
    if (credit.left > 0)
        return false;
    if (now - credit.refusedLogAt >= 1000) {
        credit.refusedLogAt = now;
        log("changes of user " + std::to_string(user) + " refused (code " + std::to_string(kLobbyCodeTooFast) +
            "): they sent the others more than " +
            std::to_string(kMemberBudgets[size_t(MemberAction::FanOutByte)].perMinute / 60) + " bytes a second");
    }
    return true;
}

void LobbyService::ChargeFanOut(uint64_t user, size_t bytes) {
    Credit& credit = Refill(user, MemberAction::FanOutByte);
    // A debt of one burst at most: the user is back within seconds.
    const int64_t floor = -kMemberBudgets[size_t(MemberAction::FanOutByte)].burst * 60000;
    // With a burst of 100 bytes and 30 left, a charge of 500 ends at -100 and not at -470. Capping
    // the byte count first keeps the product within 64 bits.
    credit.left = std::max(floor, credit.left - int64_t(std::min<size_t>(bytes, INT32_MAX)) * 60000);
}

// Gives a request over its budget the kind of answer its sender waits for, so that a pending call
// ends instead of hanging. A UserQuery gets what an unknown user would give, a PageQuery an answer
// without an address.
void LobbyService::AnswerTooFast(int32_t id, Client& client, const LobbyMessage& message) {
    LobbyMessage answer;
    switch (message.kind) {
    case LobbyKind::CreateLobby:
    case LobbyKind::JoinLobby:
    case LobbyKind::ListQuery:
        answer.kind = LobbyKind::CallResult;
        answer.call = message.call;
        answer.what = uint8_t(message.kind == LobbyKind::CreateLobby ? LobbyCallKind::Created
                              : message.kind == LobbyKind::JoinLobby ? LobbyCallKind::Entered
                                                                     : LobbyCallKind::List);
        answer.code = kLobbyCodeTooFast;
        answer.lobby = message.kind == LobbyKind::JoinLobby ? message.lobby : 0;
        break;
    case LobbyKind::LobbyDataQuery:
        answer.kind = LobbyKind::LobbyData;
        answer.lobby = message.lobby;
        answer.member = message.lobby;
        break;
    case LobbyKind::UserQuery:
        answer.kind = LobbyKind::UserInfo;
        answer.user = message.user;
        break;
    case LobbyKind::PageQuery: answer.kind = LobbyKind::PageAddress; break;
    default: return;  // chat and writes have no answer of their own
    }
    Send(id, client, answer);
}

// Starts a lobby list for a client. The ids are taken now and the records are sent bit by bit, so
// a long list does not fill the queue at once. A client with too many lists under way gets a
// failure for this call straight away.
void LobbyService::AskList(int32_t id, Client& client, uint64_t call) {
    if (client.listings.size() >= kMaxListsAsked) {
        LobbyMessage busy;
        busy.kind = LobbyKind::CallResult;
        busy.call = call;
        busy.what = uint8_t(LobbyCallKind::List);
        busy.code = kStoreFailed;
        Send(id, client, busy);
        return;
    }
    client.listings.push_back({call, table.Listable(), 0, {}});
    ContinueLists(client);
}

// Works off the client's lists in the order asked until its queue reaches kListPageBytes; Pump
// calls again when the client has read on. When all ids of a list are through, its result follows,
// naming just the lobbies whose records went out.
void LobbyService::ContinueLists(Client& client) {
    while (!client.listings.empty() && client.out.size() < kListPageBytes && client.drainedAt != INT64_MAX) {
        Listing& listing = client.listings.front();
        if (listing.next < listing.lobbies.size()) {
            // Each record goes first, so that the list is readable when its answer comes.
            const uint64_t lobby = listing.lobbies[listing.next++];
            // The ids were taken when the list was asked for. One the table no longer sends is
            // left out of the result too.
            if (table.SendListed(client.user, lobby))
                listing.sent.push_back(lobby);
            continue;
        }
        LobbyMessage result;
        result.kind = LobbyKind::CallResult;
        result.call = listing.call;
        result.what = uint8_t(LobbyCallKind::List);
        result.code = kStoreOk;
        result.lobbies = std::move(listing.sent);
        result.count = int32_t(result.lobbies.size());
        // The listing is a reference into this vector, so everything needed was moved out of it
        // before this line.
        client.listings.erase(client.listings.begin());
        SendToUser(client.user, result);
    }
}

// Carries out the lobby requests of a greeted client, so its user has an entry in the table of
// users.
void LobbyService::HandleLobby(const Client& client, const LobbyMessage& message) {
    const uint64_t user = client.user;
    // 0 until the user's first datagram has been accepted, since Greet clears it and
    // ReceiveDatagram sets it.
    const uint16_t port = users[user].port;
    switch (message.kind) {
    case LobbyKind::LobbyDataQuery:
        log("lobby data of " + std::to_string(message.lobby) + " asked for by " + Who(client));
        table.Query(user, message.lobby);
        break;
    case LobbyKind::CreateLobby: table.Create(user, port, message.call, message.what, message.number); break;
    // The client comes in as const here, so the changeable one is looked up. It is the same
    // connection, because a greeted client is its user's current one.
    case LobbyKind::ListQuery: AskList(users[user].client, clients.at(users[user].client), message.call); break;
    case LobbyKind::JoinLobby: table.Join(user, port, message.call, message.lobby); break;
    case LobbyKind::LeaveLobby: table.Leave(user, message.lobby, kStoreMemberLeft); break;
    case LobbyKind::LobbyWrite:
        // The debt is tested first: a user who owes for earlier changes does not also lose a
        // MemberWrite for a write that is refused anyway.
        if (OwesFanOut(user) ||
            (message.what == uint8_t(LobbyWriteKind::MemberData) && !Take(user, MemberAction::MemberWrite))) {
            table.Confirm(user, message.write);  // refused: the writer's copy goes back to the service's
            break;
        }
        table.Write(user, message);
        break;
    case LobbyKind::ChatSend:
        // Checked in this order, a line that fails on its length has already cost one ChatLine.
        // Refused chat gets no answer.
        if (!OwesFanOut(user) && Take(user, MemberAction::ChatLine) &&
            Take(user, MemberAction::ChatByte, int64_t(message.chat.size())))
            table.Chat(user, message.lobby, message.chat);
        break;
    default: break;
    }
}

// Binds a connection to its user once CheckProof is content; Challenge also comes here to have a
// wrong version refused. Refusals answer true as well, because the connection has to live until
// the refusal is sent.
bool LobbyService::Greet(int32_t id, Client& client, const LobbyMessage& hello) {
    LobbyMessage answer;
    answer.kind = LobbyKind::Refused;
    if (hello.version != kLobbyProtocolVersion) {
        log("refused a greeting of protocol version " + std::to_string(hello.version) + ": this service speaks " +
            std::to_string(kLobbyProtocolVersion));
        answer.reason = uint8_t(LobbyRefusal::Version);
        Send(id, client, answer);
        client.closeWhenSent = true;
        return true;
    }
    User& user = users[hello.user];
    if (user.client >= 0 && user.client != id) {
        Client& old = clients.at(user.client);
        // The session tells a process from another. The same session is one game coming back on a
        // new connection and takes over; a different one is refused while the old connection
        // lasts.
        if (old.session != hello.session) {
            // Two processes of one profile would be one user twice over.
            log("refused user " + std::to_string(hello.user) + " (" + hello.name +
                "): another process of it is logged on");
            answer.reason = uint8_t(LobbyRefusal::AlreadyConnected);
            Send(id, client, answer);
            client.closeWhenSent = true;
            return true;
        }
        log("user " + std::to_string(hello.user) + " reconnected: its old connection is closed");
        // Unmarked before it is dropped, so that its Disconnect does not log off the user who now
        // has the new connection.
        old.greeted = false;
        dropped.push_back(user.client);
        // What the old connection knew of its lobbies is gone with it.
        table.LeaveAll(hello.user, kStoreMemberDisconnected);
    }
    client.greeted = true;
    if (client.countedByAddress) {
        // From here on the connection is its user's one: it leaves the address's count.
        client.countedByAddress = false;
        if (--perAddress[AddressKey(client.address)] == 0)
            perAddress.erase(AddressKey(client.address));
    }
    client.user = hello.user;
    client.session = hello.session;
    // Names are compared with those of other ids, so a user coming back does not collide with
    // himself.
    user.name = UniqueName(hello.user, hello.name);
    if (user.name != hello.name)
        log("user " + std::to_string(hello.user) + " asked for the name " + hello.name + ", taken: named " +
            user.name);
    user.client = id;
    // The port a game declares is not taken: its peers learn the one its datagrams come from.
    user.port = 0;
    user.address = 0;
    table.SetEndpoint(hello.user, 0, 0);
    table.SetSession(hello.user, hello.session);
    log("log-on " + Who(client));
    answer.kind = LobbyKind::Welcome;
    answer.user = hello.user;
    Send(id, client, answer);
    LobbyMessage token;
    token.kind = LobbyKind::UdpToken;
    if (!client.hasToken && MakeLobbyNonce(client.udpToken)) {
        client.hasToken = true;
        // A datagram belongs to no connection; this map is how ReceiveDatagram finds the one its
        // token was given to.
        udpTokens[client.udpToken] = id;
    }
    token.nonce = client.udpToken;
    Send(id, client, token);
    return true;
}

// With "Ann" taken a second user becomes "Ann 2" and a third "Ann 3". This also lets Invite look a
// user up by name and stop at the first match.
std::string LobbyService::UniqueName(uint64_t id, const std::string& wanted) const {
    const auto taken = [&](const std::string& name) {
        return std::any_of(users.begin(), users.end(),
                           [&](const auto& entry) { return entry.first != id && entry.second.name == name; });
    };
    // One player cannot sign chat lines with another's name: a second of a name is numbered.
    std::string name = wanted;
    for (int32_t number = 2; taken(name); ++number) {
        const std::string suffix = " " + std::to_string(number);
        // Built from the wanted name each time, so numbers do not pile up as "Ann 2 3". The name
        // is shortened to make room for the suffix within kLobbyMaxName.
        name = wanted.substr(0, kLobbyMaxName - suffix.size()) + suffix;
    }
    return name;
}

// Answers a greeting with fresh random bytes to sign. A signature made for an earlier connection
// does not fit them.
bool LobbyService::Challenge(int32_t id, Client& client, const LobbyMessage& hello) {
    if (hello.version != kLobbyProtocolVersion)
        return Greet(id, client, hello);  // refused there with the version
    if (!MakeLobbyNonce(client.nonce)) {
        log("dropped a greeting of user " + std::to_string(hello.user) + ": no random source for its challenge");
        return false;
    }
    client.challenged = true;
    // Kept so that the proof is checked against the user and session first named; the Proof
    // message cannot change them.
    client.hello = hello;
    LobbyMessage challenge;
    challenge.kind = LobbyKind::Challenge;
    challenge.nonce = client.nonce;
    Send(id, client, challenge);
    return true;
}

// Queues the refusal and lets the loop close the connection after it is out. Until then Handle
// ignores whatever else arrives.
void LobbyService::Refuse(int32_t id, Client& client, LobbyRefusal reason) {
    LobbyMessage answer;
    answer.kind = LobbyKind::Refused;
    answer.reason = uint8_t(reason);
    Send(id, client, answer);
    client.closeWhenSent = true;
}

// Decides whether the signature fits the user named in the greeting. A known user is held to his
// registered key and the one in the message is ignored; a new id is checked against the key it
// brings, which is then registered. Refusals return true, so that their answer is still sent.
bool LobbyService::CheckProof(int32_t id, Client& client, const LobbyMessage& proof) {
    const LobbyMessage& hello = client.hello;
    const std::string who = "user " + std::to_string(hello.user) + " (" + hello.name + ")";
    const LobbyPublicKey* registered = registry.Find(hello.user);
    if (client.command) {
        // A command registers no one: it speaks only for a user whose game has logged on before.
        if (!registered || !VerifyLobbyLogOn(*registered, client.nonce, hello.user, hello.session, proof.signature)) {
            log("refused a command for " + who + ": it is not signed with " +
                (registered ? "the key registered for it" : "a registered key"));
            Refuse(id, client, LobbyRefusal::NotTheUser);
            return true;
        }
        // The user's game keeps its connection, lobbies and endpoint: this one stays out of the user table.
        client.speaksForUser = true;
        client.user = hello.user;
        // The challenge is used up: another Proof on this connection finds none and ends it.
        client.challenged = false;
        log("command log-on of " + who);
        LobbyMessage answer;
        answer.kind = LobbyKind::Welcome;
        answer.user = hello.user;
        Send(id, client, answer);
        return true;
    }
    // The registered key decides; a new id is taken by whoever proves a key for it first.
    const LobbyPublicKey& key = registered ? *registered : proof.publicKey;
    if (!VerifyLobbyLogOn(key, client.nonce, hello.user, hello.session, proof.signature)) {
        log("refused " + who + ": its log-on is not signed with " +
            (registered ? "the key registered for it" : "the key it gave"));
        Refuse(id, client, LobbyRefusal::NotTheUser);
        return true;
    }
    if (!registered) {
        // Charged after the signature was checked, so a failed proof does not use up the
        // registrations of its address.
        if (!TakeRegistration(client.address)) {
            Refuse(id, client, LobbyRefusal::TooFast);
            return true;
        }
        if (!registry.Register(hello.user, proof.publicKey)) {
            log("refused " + who + ": the user registry is full");
            Refuse(id, client, LobbyRefusal::RegistryFull);
            return true;
        }
        log("registered the key of " + who + ", " + std::to_string(registry.Count()) + " users");
    } else {
        registry.Seen(hello.user);
    }
    return Greet(id, client, hello);
}

// Sends a JoinRequest to a logged-on user on behalf of a lobby member, and answers the inviter.
// The code is both sent and returned; the page uses the returned one. The inviter's budget decides
// first, then his membership, then whether the target is there, already a member, or over his own
// budget.
int32_t LobbyService::Invite(int32_t id, Client& client, const LobbyMessage& invite) {
    int32_t target = -1;
    uint64_t targetUser = 0;
    for (const auto& [userId, user] : users) {
        // A user number of 0 means the target is given by name.
        const bool match = invite.user != 0 ? userId == invite.user : user.name == invite.name;
        if (match && user.client >= 0) {
            target = user.client;
            targetUser = userId;
            break;
        }
    }
    // Only a member speaks for a lobby, and whoever is not one learns nothing of who is logged on.
    const uint64_t inviter = client.greeted || client.speaksForUser ? client.user : 0;
    const LobbyRecord* lobby = table.Find(invite.lobby);
    const bool member = lobby && inviter != 0 &&
                        std::any_of(lobby->members.begin(), lobby->members.end(),
                                    [inviter](const LobbyRecordMember& m) { return m.user == inviter; });
    LobbyMessage answer;
    answer.kind = LobbyKind::InviteResult;
    // Every attempt costs the inviter, refused ones too: a storm of them is answered, not logged line by line.
    const bool inBudget = inviter == 0 || Take(inviter, MemberAction::Invitation);
    answer.code = !inBudget ? kLobbyCodeTooFast : !member ? kLobbyCodeNotMember : target >= 0 ? kStoreOk : kStoreNotFound;
    const std::string whom = invite.user != 0 ? std::to_string(invite.user) : invite.name;
    // kStoreOk is given only to a member, and that needs the lobby to exist, so the record can be
    // read here.
    if (answer.code == kStoreOk &&
        std::any_of(lobby->members.begin(), lobby->members.end(),
                    [targetUser](const LobbyRecordMember& m) { return m.user == targetUser; })) {
        answer.code = kLobbyCodeAlreadyMember;
        log("invitation to lobby " + std::to_string(invite.lobby) + " not sent: " + whom + " is in it already");
    } else if (answer.code == kStoreOk && !Take(targetUser, MemberAction::InvitationReceived)) {
        answer.code = kLobbyCodeTooFast;
    }
    if (answer.code == kStoreOk) {
        answer.user = targetUser;
        table.Invite(inviter, invite.lobby, targetUser);
        LobbyMessage request;
        request.kind = LobbyKind::JoinRequest;
        request.lobby = invite.lobby;
        request.inviter = inviter;
        Send(target, clients.at(target), request);
        log("invitation to lobby " + std::to_string(invite.lobby) + " sent to " + whom + " by " + Who(client));
    } else if (answer.code == kLobbyCodeNotMember) {
        log("invitation to lobby " + std::to_string(invite.lobby) + " refused: " + Who(client) + " is no member");
    } else if (answer.code == kStoreNotFound) {
        log("invitation to lobby " + std::to_string(invite.lobby) + " not sent: " + whom + " is not logged on");
    }
    Send(id, client, answer);
    if (client.command)
        client.closeWhenSent = true;
    return answer.code;
}

// Finds the connection only if the user is logged on with this very session, so a page opened for
// an earlier session stops working. A session of 0 fits no one.
const LobbyService::Client* LobbyService::SessionClient(uint64_t user, uint64_t session) const {
    auto known = users.find(user);
    if (session == 0 || known == users.end() || known->second.client < 0)
        return nullptr;
    auto client = clients.find(known->second.client);
    return client != clients.end() && client->second.greeted && client->second.session == session ? &client->second
                                                                                                   : nullptr;
}

// Lists the logged-on users who are not in the lobby, for a member to invite. The total counts all
// of them, while shown holds at most limit. The session is checked before the budget, so a stale
// page costs the user nothing.
int32_t LobbyService::InviteCandidates(uint64_t user, uint64_t session, uint64_t lobby, size_t limit,
                                       std::vector<PageUser>& shown, size_t& total) {
    shown.clear();
    total = 0;
    if (!SessionClient(user, session))
        return kStoreNotFound;
    if (!Take(user, MemberAction::Query))
        return kLobbyCodeTooFast;
    const LobbyRecord* record = table.Find(lobby);
    // Reads the record without a test of its own: the check below asks for the record first.
    const auto member = [record](uint64_t id) {
        return std::any_of(record->members.begin(), record->members.end(),
                           [id](const LobbyRecordMember& m) { return m.user == id; });
    };
    if (!record || !member(user))
        return kLobbyCodeNotMember;
    for (const auto& [id, known] : users) {
        if (known.client < 0 || member(id))
            continue;
        ++total;
        // The first by name stay: a page shows the same users however the ids fall.
        const PageUser candidate{id, known.name};
        // Keeps the list sorted and short while walking. With a limit of 2 and the names c, a, b
        // it goes c, then a c, then a b c, and c falls off the end; the total is 3.
        const auto at = std::upper_bound(shown.begin(), shown.end(), candidate,
                                         [](const PageUser& a, const PageUser& b) { return a.name < b.name; });
        if (size_t(at - shown.begin()) < limit)
            shown.insert(at, candidate);
        if (shown.size() > limit)
            shown.pop_back();
    }
    return kStoreOk;
}

// Invites with a Client that exists just for this call and is not among the connections. Invite
// queues its answer there under the id -1, it vanishes on return, and the page takes the code
// instead.
int32_t LobbyService::InviteFromPage(uint64_t user, uint64_t session, uint64_t lobby, uint64_t invitee) {
    if (!SessionClient(user, session))
        return kStoreNotFound;
    // As a command that proved the user's key: the invitation is his, and its answer goes nowhere.
    Client asking;
    asking.user = user;
    asking.session = session;
    asking.speaksForUser = true;
    LobbyMessage invite;
    invite.kind = LobbyKind::Invite;
    invite.user = invitee;
    invite.lobby = lobby;
    // 0 has to be caught here, as Invite would take it for a search by name.
    return invitee == 0 ? kStoreNotFound : Invite(-1, asking, invite);
}

// Shows the public lobbies to whoever asks, logged on or not.
void LobbyService::ListUsers(int32_t id, Client& client) {
    // Lobbies and the names in them: no ports, no sessions, nothing to reach a player by.
    LobbyMessage answer;
    answer.kind = LobbyKind::Lobbies;
    // Public lobbies only: a private one is for those invited to it.
    answer.count = 0;
    for (uint64_t lobby : table.Ids(table.LobbyCount())) {
        const LobbyRecord& record = *table.Find(lobby);
        if (record.type != uint8_t(StoreLobbyType::Public))
            continue;
        // Counting goes on past the limit, so the asker can tell how many are left out: with a
        // limit of 50 and 60 public lobbies, 50 are shown and the count says 60.
        if (answer.count++ >= int32_t(kLobbyMaxShownLobbies))
            continue;
        LobbyShown shown{lobby, record.type, {}};
        for (const LobbyRecordMember& member : record.members) {
            auto user = users.find(member.user);
            // A member without an entry among the users is shown by his number.
            shown.names.push_back(user != users.end() ? user->second.name : std::to_string(member.user));
        }
        answer.shown.push_back(std::move(shown));
    }
    log("lobbies listed for " + (client.greeted ? Who(client) : std::string("a command")));
    Send(id, client, answer);
    if (client.command)
        client.closeWhenSent = true;
}

// ---------------------------------------------------------------- the process

namespace {

// Counts from an arbitrary start and does not jump when the machine's clock is set, so it suits
// waits and limits but not dates.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool WritePortFile(const std::string& path, uint16_t port) {
    // Whole or not at all: a reader never sees half a number.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%u\n", unsigned(port)) > 0;
    // Buffered text may reach the disk only when the file is closed, so a full disk can show here
    // first; the rename is done only when both steps worked.
    const bool closed = std::fclose(file) == 0;
    return written && closed && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

// Empty when the data folder is not known; AppendBoundedLog then writes nothing.
std::string LobbyLogPath() {
    const std::string data = OsLocalAppDataFolder();
    return data.empty() ? std::string() : data + "/kelto-store/lobby.log";
}

std::string LobbyRegistryPath() {
    const std::string data = OsLocalAppDataFolder();
    return data.empty() ? std::string() : data + "/kelto-store/lobby-users";
}

// Without the variable the default port is used, and that is no error. On a failure error is set
// and port keeps the default.
bool LobbyPortFromEnvironment(uint16_t& port, std::string& error) {
    port = kLobbyDefaultPort;
    const std::string text = OsGetEnv("KELTO_LOBBY_PORT");
    if (text.empty())
        return true;
    uint32_t value = 0;
    for (char c : text) {
        // At most five digits keep the value below 100000, so it cannot overflow; "70000" passes
        // here and is refused by the range check below.
        if (c < '0' || c > '9' || text.size() > 5) {
            error = "KELTO_LOBBY_PORT is not a port from 1 to 65535";
            return false;
        }
        value = value * 10 + uint32_t(c - '0');
    }
    if (value < 1 || value > 65535) {
        error = "KELTO_LOBBY_PORT is not a port from 1 to 65535";
        return false;
    }
    port = uint16_t(value);
    return true;
}

// Appends one line and keeps the file within limit: when the line would not fit, the file is
// renamed to ".old", replacing the one before, and a new one begins. With a limit of 100, a file
// of 95 bytes and a line of 5 make 101 with the line end, so it is renamed first. The log is best
// effort, and failures are silent.
void AppendBoundedLog(const std::string& path, const std::string& line, size_t limit) {
    if (path.empty())
        return;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && size_t(info.st_size) + line.size() + 1 > limit)
        std::rename(path.c_str(), (path + ".old").c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return;
    // The line and its end go out in one write on a file opened for appending, so lines of several
    // services sharing the log do not mix.
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
}

// How long the listener is left out of poll after descriptors or memory ran out.
constexpr int64_t kLobbyListenPauseMs = 500;
namespace {

// A signal handler may do very little, so it sets this flag and the loop acts on it at the end of
// a pass.
volatile sig_atomic_t g_lobbyEnding = 0;

void EndLobbyService(int) {
    g_lobbyEnding = 1;
}

}  // namespace

// Gives the address in network byte order, as sockaddr_in holds it. Numbers are tried first, so a
// plain address needs no lookup; a name may block while it is resolved, and the first address
// found is used.
bool ResolveLobbyHost(const std::string& host, uint32_t& address) {
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) {
        address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below right.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// Splits at the last colon: "localhost:4000" gives the host "localhost" and port 4000. Port 0
// passes only with zeroPort. host and port are written on success alone, and an error quotes at
// most 64 characters of the text.
bool ParseLobbyAddress(const std::string& text, bool zeroPort, std::string& host, uint16_t& port,
                       std::string& error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() > 260) {
        error = "\"" + text.substr(0, 64) + "\" is not HOST:PORT";
        return false;
    }
    uint32_t value = 0;
    const std::string digits = text.substr(colon + 1);
    for (char c : digits) {
        if (c < '0' || c > '9' || digits.size() > 5) {
            error = "\"" + text.substr(0, 64) + "\" has no port from 1 to 65535";
            return false;
        }
        value = value * 10 + uint32_t(c - '0');
    }
    if (value > 65535 || (value == 0 && !zeroPort)) {
        error = "\"" + text.substr(0, 64) + "\" has no port from 1 to 65535";
        return false;
    }
    host = text.substr(0, colon);
    port = uint16_t(value);
    return true;
}

// Runs the service until a signal, a failed poll or idleSeconds without a client. The order of the
// start matters: the registry is read first, then both sockets are bound, and then the port file
// is written, so whoever reads it can connect.
int RunLobbyService(const LobbyServiceOptions& options) {
    // Writing to a connection the other side closed would otherwise end the process; now it is an
    // error on that one socket.
    signal(SIGPIPE, SIG_IGN);
    g_lobbyEnding = 0;
    struct sigaction ending {};
    ending.sa_handler = EndLobbyService;
    sigaction(SIGTERM, &ending, nullptr);
    sigaction(SIGINT, &ending, nullptr);
    const std::string pid = std::to_string(getpid());
    uint16_t port = options.port;
    // Takes port by reference, so once the kernel has picked one, the lines carry the real number
    // instead of 0.
    auto log = [&](const std::string& text) {
        char stamp[32] = "";
        const std::time_t now = std::time(nullptr);
        std::tm parts;
        if (localtime_r(&now, &parts))
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
        AppendBoundedLog(options.logPath,
                         std::string(stamp) + " [" + pid + " port " + std::to_string(port) + "] " + text,
                         kLobbyLogLimit);
    };
    // Read before the port is announced: whoever sees the service ready meets the registry it keeps.
    LobbyService service(log);
    service.LoadRegistry(options.registryPath, options.keepAside);
    WorkshopPage page;
    std::string pageError;
    // A page that does not start is logged and the games are served without it: with no issuer
    // set, a PageQuery is answered without an address.
    if (!options.workshopFolder.empty() && page.Start(options.workshopFolder, 0, pageError))
        service.SetPageIssuer(
            [&page](uint64_t user, uint64_t session) { return page.Address(page.TokenFor(user, session)); });
    else if (!options.workshopFolder.empty())
        log(pageError);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (!ResolveLobbyHost(options.address, address.sin_addr.s_addr)) {
        log("cannot serve on " + options.address + ": not an IPv4 address");
        return kLobbyExitError;
    }
    // The games' first datagrams come to the same address and port, and show
    // where each game is. Asked for any port, the kernel picks a free TCP one
    // whose number another program may hold for UDP: then another is picked.
    int listener = -1, datagrams = -1;
    for (int pick = 1; listener < 0; ++pick) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener < 0) {
            log(std::string("no socket: ") + std::strerror(errno));
            return kLobbyExitError;
        }
        const int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Set anew each round, because getsockname below has overwritten it with the port of the
        // last try.
        address.sin_port = htons(options.port);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 64) != 0) {
            const int error = errno;
            close(listener);
            if (error == EADDRINUSE) {
                // Another service has it: the games are served all the same.
                log("the port is taken, another service serves it: ending");
                return kLobbyExitPortInUse;
            }
            log(std::string("cannot listen: ") + std::strerror(error));
            return kLobbyExitError;
        }
        socklen_t length = sizeof address;
        // Reads back the port the kernel chose; the same address then serves to bind the UDP
        // socket.
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        datagrams = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (datagrams >= 0 && bind(datagrams, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        // Kept before the close calls, which may change errno.
        const int error = errno;
        if (datagrams >= 0)
            close(datagrams);
        close(listener);
        listener = -1;
        // Another try makes sense only when any port will do and the trouble was a taken number,
        // and even then kLobbyPortPicks ends it.
        if (options.port != 0 || error != EADDRINUSE || pick == kLobbyPortPicks) {
            log(std::string("cannot take the UDP port: ") + std::strerror(error));
            return kLobbyExitError;
        }
    }
    if (!options.portFile.empty() && !WritePortFile(options.portFile, port)) {
        log("cannot write the port file " + options.portFile);
        close(datagrams);
        close(listener);
        return kLobbyExitError;
    }
    char shown[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, shown, sizeof shown);
    log(std::string("serving on ") + shown + ", ending after " + std::to_string(options.idleSeconds) + " seconds without a client");

    std::map<int32_t, int> sockets;  // client -> descriptor
    // Closes a descriptor and tells the service. Unknown ids are ignored, so a connection may be
    // reported more than once.
    auto drop = [&](int32_t client) {
        auto found = sockets.find(client);
        if (found == sockets.end())
            return;
        close(found->second);
        sockets.erase(found);
        service.Disconnect(client);
    };
    int64_t idleSince = NowMs();
    int64_t listenAgainAt = 0;
    // Held in reserve: when descriptors run out, giving this one up lets the log be opened once.
    int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> polls;
        // order[i] belongs to polls[i + 2], as the listener and the datagram socket come first.
        // Connections accepted during a pass are polled from the next one on.
        std::vector<int32_t> order;
        // A negative descriptor is passed over by poll: the pause after running out of descriptors.
        polls.push_back({NowMs() >= listenAgainAt ? listener : -1, POLLIN, 0});
        polls.push_back({datagrams, POLLIN, 0});
        for (const auto& [client, fd] : sockets) {
            const std::vector<uint8_t>* out = service.Outgoing(client);
            // Room to write is asked for only while something waits; a socket is writable most of
            // the time, and poll would return at once on every pass.
            polls.push_back({fd, short(POLLIN | (out && !out->empty() ? POLLOUT : 0)), 0});
            order.push_back(client);
        }
        // The timeout keeps Pump running a few times a second when nothing arrives. A signal cuts
        // the wait short with EINTR, and the flag is then seen at the end of this pass.
        if (poll(polls.data(), nfds_t(polls.size()), 200) < 0 && errno != EINTR) {
            log(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (polls[1].revents & POLLIN) {
            // Bounded per pass, like the connections' reads.
            for (int reads = 0; reads < 256; ++reads) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = recvfrom(datagrams, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &fromLength);
                // An empty datagram gives 0 and does not end the reading; an error does, such as
                // no more waiting.
                if (got < 0)
                    break;
                service.ReceiveDatagram(buffer.data(), size_t(got), from.sin_addr.s_addr, ntohs(from.sin_port));
            }
        }
        for (size_t i = 0; i < order.size(); ++i) {
            const int32_t client = order[i];
            const int fd = polls[i + 2].fd;
            bool gone = false;
            if (polls[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
                // A bounded read per pass, so that one busy client cannot starve the rest.
                for (int reads = 0; reads < 4 && !gone; ++reads) {
                    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
                    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                        break;
                    // 0 means the other side has closed the connection.
                    if (got <= 0 || !service.Receive(client, buffer.data(), size_t(got)))
                        gone = true;
                    else if (size_t(got) < buffer.size())
                        break;
                }
            }
            // Tried whatever poll said, so the answer to a request just read leaves in the same
            // pass.
            const std::vector<uint8_t>* out = service.Outgoing(client);
            while (!gone && out && !out->empty()) {
                const ssize_t sent = send(fd, out->data(), out->size(), MSG_NOSIGNAL);
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                if (sent <= 0)
                    gone = true;
                else
                    service.Sent(client, size_t(sent));
            }
            // A refused connection is closed only when its queue is empty, otherwise the refusal
            // would be lost.
            if (gone || (out && out->empty() && service.CloseWhenSent(client)))
                drop(client);
        }
        service.Pump(NowMs());
        page.AnswerAsks([&service](const PageAsk& ask) { return AnswerServicePage(service, ask); });
        // Accepting follows Pump, so a new connection's greeting time starts from this pass and
        // not from an older one.
        if (polls[0].revents & POLLIN) {
            for (;;) {
                sockaddr_in peer{};
                socklen_t peerLength = sizeof peer;
                const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                                       SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                        // The waiting connection stays queued and poll would wake at once, for ever.
                        const std::string why = std::strerror(errno);
                        listenAgainAt = NowMs() + kLobbyListenPauseMs;
                        // The log needs a descriptor of its own: the spare one lends it.
                        if (spare >= 0)
                            close(spare);
                        log("not listening for a moment: " + why + ", " + std::to_string(sockets.size()) +
                            " connections");
                        spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
                    }
                    break;
                }
                // The service works with addresses in host byte order and knows the connection by
                // its id; the descriptor stays here.
                sockets[service.Connect(ntohl(peer.sin_addr.s_addr))] = fd;
            }
        }
        // Dropped connections are closed here, where nothing walks over the sockets. What was
        // still queued for them is lost.
        for (int32_t client : service.TakeDropped())
            drop(client);
        const int64_t now = NowMs();
        // At once: a registration lost to a kill would let another take the id. Their
        // number a minute is bounded per address, and a known user changes the file once a day.
        if (service.Registry().Changed())
            service.SaveRegistry();
        if (g_lobbyEnding) {
            log("ended by a signal");
            break;
        }
        // Any open connection counts as a client, whether or not it has logged on.
        if (!sockets.empty()) {
            idleSince = now;
        } else if (now - idleSince >= int64_t(options.idleSeconds) * 1000) {
            log("no client for " + std::to_string(options.idleSeconds) + " seconds: ending");
            break;
        }
    }
    service.SaveRegistry();
    service.TellHeldLines();
    for (const auto& [client, fd] : sockets)
        close(fd);
    if (spare >= 0)
        close(spare);
    close(datagrams);
    close(listener);
    return kLobbyExitOk;
}

namespace {

// Connects to the service on the loopback; -1 (said so) when none answers.
int ConnectService(uint16_t port) {
    // If the service closes first, the send then fails as an error instead of ending the command
    // by a signal.
    signal(SIGPIPE, SIG_IGN);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::printf("no lobby service answers on port %u\n", unsigned(port));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Sends request and reads the service's next message by deadline; false when none came.
bool Exchange(int fd, LobbyStreamReader& reader, const LobbyMessage& request, int64_t deadline,
              LobbyMessage& answer) {
    std::vector<uint8_t> bytes;
    WriteLobbyMessage(request, bytes);
    // The result is not looked at: if the request did not go out, no answer comes, and that is
    // reported below.
    [[maybe_unused]] const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    uint8_t buffer[4096];
    for (;;) {
        LobbyFault fault;
        // Asked before waiting, so a message already complete in the reader is taken without
        // another read.
        const LobbyStreamReader::Step step = reader.Next(answer, fault);
        if (step != LobbyStreamReader::Step::NeedMore)
            return step == LobbyStreamReader::Step::Message;
        const int64_t left = deadline - NowMs();
        pollfd in{fd, POLLIN, 0};
        // The time left is worked out each round, so an answer trickling in cannot stretch the
        // deadline.
        if (left <= 0 || poll(&in, 1, int(left)) <= 0)
            return false;
        // Peeked, so that what the reader leaves stays for the next message.
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_PEEK);
        if (got <= 0)
            return false;
        const size_t taken = reader.Feed(buffer, size_t(got));
        // Takes from the socket exactly the bytes the reader accepted; the peek before left them
        // all there.
        [[maybe_unused]] const ssize_t consumed = recv(fd, buffer, taken, 0);
    }
}

// Sends a one-shot command's request and waits (bounded) for its answer of
// kind expected; answers kLobbyExitOk with it, or the exit code of what went wrong.
int AskService(uint16_t port, const LobbyMessage& request, LobbyKind expected, LobbyMessage& answer) {
    const int fd = ConnectService(port);
    if (fd < 0)
        return kLobbyExitNoService;
    LobbyStreamReader reader;
    // The kind is compared too: a service that is full sends a refusal first, and that counts as
    // no answer here.
    const bool answered = Exchange(fd, reader, request, NowMs() + 5000, answer) && answer.kind == expected;
    if (!answered)
        std::printf("the lobby service gave no answer\n");
    close(fd);
    return answered ? kLobbyExitOk : kLobbyExitError;
}

// Logs on as user from with the secret key in keyPath, sends the invitation and
// reads its answer; answers kLobbyExitOk with it, or the exit code of what went wrong.
int AskAsUser(uint16_t port, const LobbyMessage& invite, uint64_t from, const std::string& keyPath,
              LobbyMessage& answer) {
    std::vector<uint8_t> bytes;
    const OsReadResult read = OsReadUserFile(keyPath, 4096, bytes);
    if (read != OsReadResult::Ok) {
        std::printf("the key file %s cannot be read (%s)\n", keyPath.c_str(), OsReadResultText(read));
        return kLobbyExitError;
    }
    LobbySecretKey secret{};
    if (!ParseLobbySecretKey(std::string(bytes.begin(), bytes.end()), secret)) {
        std::printf("the key file %s is damaged: it holds no secret key\n", keyPath.c_str());
        return kLobbyExitError;
    }
    LobbyMessage hello;
    hello.kind = LobbyKind::Hello;
    hello.flags = kLobbyHelloCommand;
    hello.user = from;
    LobbyNonce random{};
    if (!MakeLobbyNonce(random)) {
        std::printf("no random source for the log-on\n");
        return kLobbyExitError;
    }
    // A random session number for this one log-on, with the lowest bit set since SessionClient
    // takes 0 for no session.
    std::memcpy(&hello.session, random.data(), sizeof hello.session);
    hello.session |= 1;  // never 0
    const int fd = ConnectService(port);
    if (fd < 0)
        return kLobbyExitNoService;
    LobbyStreamReader reader;
    // One deadline covers the challenge, the log-on and the invitation together.
    const int64_t deadline = NowMs() + 5000;
    // Starts as a failure; the branches below change it only for a refusal or a complete answer,
    // and all of them reach the one close.
    int code = kLobbyExitError;
    LobbyMessage challenge;
    if (!Exchange(fd, reader, hello, deadline, challenge) || challenge.kind != LobbyKind::Challenge) {
        std::printf("the lobby service gave no challenge\n");
    } else {
        LobbyMessage proof;
        proof.kind = LobbyKind::Proof;
        proof.publicKey = LobbyPublicKeyOf(secret);
        // Signs the service's random bytes together with the user and session of the greeting, the
        // same values CheckProof verifies.
        proof.signature = SignLobbyLogOn(secret, challenge.nonce, from, hello.session);
        LobbyMessage welcome;
        if (!Exchange(fd, reader, proof, deadline, welcome)) {
            std::printf("the lobby service gave no answer to the log-on\n");
        } else if (welcome.kind == LobbyKind::Refused) {
            std::printf("log-on as user %llu refused: %s\n", (unsigned long long)from,
                        welcome.reason == uint8_t(LobbyRefusal::NotTheUser)
                            ? "the key file is not the key registered for that user"
                            : LobbyCodeText(welcome.reason));
            code = kLobbyExitRefused;
        } else if (welcome.kind != LobbyKind::Welcome) {
            std::printf("the lobby service gave no welcome\n");
        } else if (Exchange(fd, reader, invite, deadline, answer) && answer.kind == LobbyKind::InviteResult) {
            code = kLobbyExitOk;
        } else {
            std::printf("the lobby service gave no answer\n");
        }
    }
    close(fd);
    return code;
}

}  // namespace

// Sends an invitation from the command line and turns the answer into text and an exit code. A
// user of 1 to 20 digits is taken as an id, anything else as a name, so someone named "12345" can
// be reached by id but not by that name.
int SendLobbyInvite(uint16_t port, const std::string& user, uint64_t lobby, uint64_t from,
                    const std::string& keyPath) {
    LobbyMessage invite;
    invite.kind = LobbyKind::Invite;
    invite.lobby = lobby;
    bool digits = !user.empty() && user.size() <= 20;
    for (char c : user)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        invite.user = std::strtoull(user.c_str(), nullptr, 10);
    else
        invite.name = user;
    LobbyMessage answer;
    // Without a key the request goes out unproven. The service then finds no inviter and answers
    // that he is no member, which is why the text below points to --from and --key.
    const int code = keyPath.empty() ? AskService(port, invite, LobbyKind::InviteResult, answer)
                                     : AskAsUser(port, invite, from, keyPath, answer);
    if (code != kLobbyExitOk)
        return code;
    if (answer.code == kLobbyCodeNotMember) {
        std::printf("invitation refused: %s%s\n", LobbyCodeText(answer.code),
                    keyPath.empty() ? " (an invitation speaks for a member with --from ID --key FILE)" : "");
        return kLobbyExitRefused;
    }
    if (answer.code == kLobbyCodeTooFast || answer.code == kLobbyCodeAlreadyMember) {
        std::printf("invitation refused: %s\n", LobbyCodeText(answer.code));
        return kLobbyExitRefused;
    }
    if (answer.code != kStoreOk) {
        std::printf("%s is not logged on\n", user.c_str());
        return kLobbyExitNotFound;
    }
    std::printf("invited user %llu to lobby %llu\n", (unsigned long long)answer.user, (unsigned long long)lobby);
    return kLobbyExitOk;
}

// Prints the lobbies the service shows and how many more there are. It needs no log-on, so a
// single request and answer are enough.
int ListLobbyUsers(uint16_t port) {
    LobbyMessage request;
    request.kind = LobbyKind::UserList;
    LobbyMessage answer;
    const int code = AskService(port, request, LobbyKind::Lobbies, answer);
    if (code != kLobbyExitOk)
        return code;
    // Indexed by the lobby type from the answer; the mask keeps any number that arrives within the
    // four names.
    static const char* const types[] = {"private", "friends", "public", "invisible"};
    for (const LobbyShown& shown : answer.shown) {
        std::string names;
        for (const std::string& name : shown.names)
            names += " " + name;
        std::printf("lobby %llu %s%s\n", (unsigned long long)shown.lobby, types[shown.type & 3], names.c_str());
    }
    // The count includes lobbies beyond the shown limit: a count of 60 with 50 shown prints "and
    // 10 lobbies more".
    if (answer.count > int32_t(answer.shown.size()))
        std::printf("and %d lobbies more\n", answer.count - int32_t(answer.shown.size()));
    return kLobbyExitOk;
}
