#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/store/local/lobby_protocol.h"
#include "platform/store/local/lobby_table.h"
#include "platform/store/local/user_registry.h"

// What a user does over and over; each has a budget of its own (kMemberBudgets).
enum class MemberAction : uint8_t {
    ChatLine,
    ChatByte,
    Invitation,          // sent
    InvitationReceived,  // the invitee's own budget: many inviters add up
    EndpointReport,
    JoinLeave,           // joins and lobbies made; a leave follows a join and is never refused
    MemberWrite,
    Query,               // lobby data, users, lists, the page
    FanOutByte,          // what the user's chat and changes send the other members
};
constexpr size_t kMemberActionCount = 9;

struct MemberBudget {
    const char* what;  // for the log: "chat of" user 5 refused, "invitations to" user 5 refused
    const char* unit;  // "more than 2 lines a second"
    int64_t burst;     // what a quiet user may do at once
    int64_t perMinute;  // what comes back
};

// A member's fan-out is bounded so that, with seven others at their bound, an
// honest member's queue grows by under 0.5 MiB a second: far from the drop
// bounds below, even while his game stands still for some seconds.
inline constexpr MemberBudget kMemberBudgets[kMemberActionCount] = {
    {"chat of", "lines", 40, 2 * 60},
    {"chat of", "bytes", 4096, 256 * 60},
    {"invitations of", "invitations", 3, 6},
    {"invitations to", "invitations", 3, 6},
    {"endpoint reports of", "reports", 16, 30},
    {"joins of", "joins", 8, 60},
    {"member data of", "changes", 20, 20 * 60},
    {"queries of", "queries", 32, 16 * 60},
    {"changes told of", "bytes", 256 * 1024, 64 * 1024 * 60},
};

// Writes each cause's lines at most once a second, then how many it held
// back, so that no storm of one kind can rotate the service's log away. A
// line's cause is its wording with its names and numbers masked, save the
// users it names: one user's storm is one cause, and another user's line of
// the kind is written beside it.
class LobbyLogThrottle {
public:
    using Sink = std::function<void(const std::string&)>;
    static constexpr int64_t kWindowMs = 1000;

    explicit LobbyLogThrottle(Sink sink) : sink(std::move(sink)) {}
    void Write(const std::string& line, int64_t now);
    // Tells what each cause held back once its second is over, and forgets quiet causes.
    void Sweep(int64_t now);
    static std::string CauseOf(const std::string& line);

private:
    struct Cause {
        int64_t at = 0;    // when its last line was written, ms
        size_t held = 0;   // lines not written since
        std::string last;  // the last of them
    };
    void TellHeld(Cause& cause, int64_t now);

    Sink sink;
    std::map<std::string, Cause> causes;
    int64_t sweptAt = INT64_MIN / 2;
};

// The lobby service: the one place where the game processes of a machine
// learn of each other. Its state lives in memory only. This class is the
// service without its sockets: connections are numbers, bytes go in through
// Receive and come out of Outgoing, so the whole of it can be driven by tests
// and fuzzing; RunLobbyService puts it on a TCP port.
class LobbyService {
public:
    using LogSink = std::function<void(const std::string&)>;

    // A client whose unsent bytes pass this is dropped: a game stopped for
    // some seconds stays well below it.
    static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;
    // A client that reads keeps its connection while others fill its queue
    // past kMaxQueuedBytes, up to this.
    static constexpr size_t kMaxHeldBytes = 4 * kMaxQueuedBytes;
    // A queue over kMaxQueuedBytes that nothing was taken from for this long is a client that does not read.
    static constexpr int64_t kStallMs = 3000;
    static constexpr size_t kMaxConnections = 4096;
    // Connections not logged on as a game from one address, all of 127/8 being one:
    // a logged-on game counts against its user, who has one connection at a time.
    static constexpr size_t kMaxConnectionsPerAddress = 64;
    // New users registered from one address (127/8 one): a burst, then so many a minute.
    static constexpr int64_t kRegistrationBurst = 128;
    static constexpr int64_t kRegistrationsPerMinute = 16;
    // A lobby list goes out a page at a time, the next once the client has read this far.
    static constexpr size_t kListPageBytes = 256 * 1024;
    static constexpr size_t kMaxListsAsked = 4;  // lists a client waits for at once
    static constexpr uint32_t kLoopbackAddress = 0x7F000001u;

    // Every line goes through the service's LobbyLogThrottle to sink.
    explicit LobbyService(LogSink sink);

    // A new connection from an IPv4 address (host order); answers its number.
    // One past a cap is answered with its refusal and closed once that is out.
    int32_t Connect(uint32_t address = kLoopbackAddress);
    // A pass of the service at now (a steady clock's milliseconds): changes
    // of the pass are told, late greetings and stalled readers are dropped,
    // lobby lists go on. Before any message of the pass is handled, the time is that of the last pass.
    void Pump(int64_t now);
    // The connection is gone: closed by the other end, or dropped.
    void Disconnect(int32_t client);
    // Bytes that came from client; false when it must be dropped now.
    bool Receive(int32_t client, const uint8_t* bytes, size_t size);
    // Bytes waiting to go to client (null when there is no such client), and
    // how many of them went out.
    const std::vector<uint8_t>* Outgoing(int32_t client) const;
    void Sent(int32_t client, size_t bytes);
    // A datagram that came to the service's UDP port from address:port
    // (network order); one that shows a logged-on game's token makes that the
    // game's address for its peers.
    void ReceiveDatagram(const uint8_t* bytes, size_t size, uint32_t address, uint16_t port);
    // True when client is to be closed once its bytes are out (a refusal or a
    // command's answer).
    bool CloseWhenSent(int32_t client) const;
    // Connections to close now, though nothing of theirs was wrong: replaced
    // by a reconnect of their process, or too far behind with their reading.
    std::vector<int32_t> TakeDropped();

    size_t ClientCount() const { return clients.size(); }
    size_t LoggedOnCount() const;
    // The name the service knows for user; false when it never saw the user.
    bool KnownName(uint64_t user, std::string& name) const;
    const LobbyTable& Lobbies() const { return table; }

    // Users' keys: read from path ("" memory only) and saved by SaveRegistry.
    void LoadRegistry(const std::string& path, const UserRegistry::KeepAside& keepAside) {
        registry.Load(path, keepAside);
    }
    bool SaveRegistry() { return registry.Save(); }
    const UserRegistry& Registry() const { return registry; }
    // Answers a game's page query: the Workshop page's address with the token of user's session ("" none).
    void SetPageIssuer(std::function<std::string(uint64_t user, uint64_t session)> issuer) {
        pageIssuer = std::move(issuer);
    }
    void SetPageIssuer(std::function<std::string(uint64_t user)> issuer) {
        pageIssuer = [issuer = std::move(issuer)](uint64_t user, uint64_t) { return issuer(user); };
    }
    // Tells the lines held back so far, as the service ends.
    void TellHeldLines() { throttle.Sweep(INT64_MAX / 2); }
    // For the machine's invite page, asked with the token user's game session
    // was given: kStoreOk with the users logged on and not in lobby (by name,
    // the first limit of them; total counts them all), else why not
    // (kStoreNotFound: that session is not logged on; kLobbyCodeNotMember,
    // kLobbyCodeTooFast). It costs user a query.
    struct PageUser {
        uint64_t id = 0;
        std::string name;
    };
    int32_t InviteCandidates(uint64_t user, uint64_t session, uint64_t lobby, size_t limit,
                             std::vector<PageUser>& shown, size_t& total);
    // The page's invitation: the one a command proven with user's key sends,
    // while that session is logged on (else kStoreNotFound); its answer's code.
    int32_t InviteFromPage(uint64_t user, uint64_t session, uint64_t lobby, uint64_t invitee);

private:
    struct Listing {
        uint64_t call = 0;
        std::vector<uint64_t> lobbies;
        size_t next = 0;
        std::vector<uint64_t> sent;
    };
    struct Client {
        LobbyStreamReader reader;
        uint32_t address = 0;
        bool countedByAddress = true;  // until it logs on as a game
        int64_t connectedAt = 0;
        int64_t drainedAt = 0;     // when its queue was last empty or taken from
        std::vector<Listing> listings;  // oldest first
        std::vector<uint8_t> out;  // unsent bytes
        uint64_t user = 0;         // once greeted
        uint64_t session = 0;
        bool greeted = false;
        bool command = false;      // a one-shot command connection
        bool speaksForUser = false;  // a command that proved user's key: its one Invite is his
        bool closeWhenSent = false;
        bool challenged = false;   // a Hello was answered with nonce; its Proof is due
        LobbyMessage hello;        // kept until the proof
        LobbyNonce nonce{};
        bool hasToken = false;     // a UdpToken was issued
        LobbyNonce udpToken{};
        int64_t foreignTokenLogAt = INT64_MIN / 2;
    };
    struct User {
        std::string name;
        int32_t client = -1;  // the connection while logged on; -1 none
        uint16_t port = 0;    // its UDP port while logged on, as its datagrams showed it; 0 unknown
        uint32_t address = 0; // of those datagrams, network order; 0 unknown
    };
    struct Credit {
        int64_t left = 0;  // in 1/60000 of the action
        int64_t at = 0;
        bool used = false;  // full until first used
        int64_t refusedLogAt = INT64_MIN / 2;
    };
    // Kept across the user's reconnections: a new connection fills no budget.
    struct Budgets {
        Credit credit[kMemberActionCount];
        int64_t usedAt = 0;
    };

    // False when the client must be dropped.
    bool Handle(int32_t id, Client& client, const LobbyMessage& message);
    bool Greet(int32_t id, Client& client, const LobbyMessage& hello);
    bool Challenge(int32_t id, Client& client, const LobbyMessage& hello);
    // wanted, or numbered when another user has it.
    std::string UniqueName(uint64_t id, const std::string& wanted) const;
    bool CheckProof(int32_t id, Client& client, const LobbyMessage& proof);
    void Refuse(int32_t id, Client& client, LobbyRefusal reason);
    int32_t Invite(int32_t id, Client& client, const LobbyMessage& invite);  // the answer's code
    // The connection of user while logged on with session; null otherwise.
    const Client* SessionClient(uint64_t user, uint64_t session) const;
    void ListUsers(int32_t id, Client& client);
    void AskList(int32_t id, Client& client, uint64_t call);
    void ContinueLists(Client& client);
    // True when user may do amount of action now, and takes it; else logs (once a second) and answers false.
    bool Take(uint64_t user, MemberAction action, int64_t amount = 1);
    // Fan-out may go into debt: whatever is told is charged afterwards, and nothing more is let in while owed.
    bool OwesFanOut(uint64_t user);
    void ChargeFanOut(uint64_t user, size_t bytes);
    Credit& Refill(uint64_t user, MemberAction action);
    static uint32_t AddressKey(uint32_t address);
    bool TakeRegistration(uint32_t address);
    void AnswerTooFast(int32_t id, Client& client, const LobbyMessage& message);
    void Refuse(int32_t id, Client& client, int32_t code);
    void HandleLobby(const Client& client, const LobbyMessage& message);
    // Sends to user's connection, if it has one.
    void SendToUser(uint64_t user, const LobbyMessage& message);
    void Send(int32_t id, Client& client, const LobbyMessage& message);
    std::string Who(const Client& client) const;

    LobbyLogThrottle throttle;
    LogSink log;  // through the throttle
    std::map<int32_t, Client> clients;
    std::map<uint64_t, User> users;  // everyone seen while the service runs
    std::map<uint64_t, Budgets> budgets;
    int64_t budgetsPrunedAt = 0;
    std::map<LobbyNonce, int32_t> udpTokens;  // token -> the connection it was issued on
    std::vector<int32_t> dropped;
    std::map<uint32_t, size_t> perAddress;  // by AddressKey
    std::map<uint32_t, Credit> registrations;  // by AddressKey
    int32_t nextClient = 1;
    int32_t answering = 0;  // the client whose request is being handled
    int64_t now = 0;
    LobbyTable table;
    UserRegistry registry;
    std::function<std::string(uint64_t, uint64_t)> pageIssuer;
};

// Exit codes of kelto_lobby.
constexpr int kLobbyExitOk = 0;
constexpr int kLobbyExitError = 1;
constexpr int kLobbyExitUsage = 2;
constexpr int kLobbyExitPortInUse = 3;  // another service has the port
constexpr int kLobbyExitNotFound = 4;   // an invitation's user is not logged on
constexpr int kLobbyExitNoService = 5;  // nothing answers on the port
constexpr int kLobbyExitRefused = 6;    // the service refused the command

// Ports the service tries, when any was asked for, to find one free for both
// TCP and UDP.
constexpr int kLobbyPortPicks = 64;

struct LobbyServiceOptions {
    std::string address = "127.0.0.1";  // IPv4 address to serve on
    uint16_t port = kLobbyDefaultPort;  // 0: any free port
    std::string portFile;               // where the port taken is written; "" none
    int32_t idleSeconds = 60;           // ends after this long without a client
    std::string logPath;                // "" logs nowhere
    std::string registryPath;           // users' keys; "" kept in memory only
    UserRegistry::KeepAside keepAside;  // moves a damaged registry out of the way
    std::string workshopFolder;         // served as the machine's Workshop page; "" none
};

// Serves on the options' address until idle or ended by SIGTERM or SIGINT;
// answers an exit code.
int RunLobbyService(const LobbyServiceOptions& options);

// Asks the service on port to invite user (digits: an id, else a name) to
// lobby; answers an exit code and says what happened on standard output.
// With keyPath, the invitation speaks for user id from, proven with his secret key file.
int SendLobbyInvite(uint16_t port, const std::string& user, uint64_t lobby, uint64_t from = 0,
                    const std::string& keyPath = "");

// Asks the service on port for its lobbies and prints one line per lobby,
// "lobby ID TYPE NAME...", the names of its members; answers an exit code.
int ListLobbyUsers(uint16_t port);

// The service's log in the store folder ("" when there is no data folder).
std::string LobbyLogPath();
// The service's user registry in the store folder ("" when there is no data folder).
std::string LobbyRegistryPath();
// The port from KELTO_LOBBY_PORT, else the default; false with a reason when
// the value is not a port from 1 to 65535.
bool LobbyPortFromEnvironment(uint16_t& port, std::string& error);
// "HOST:PORT" with HOST an IPv4 address or a name that resolves to one and
// PORT from 1 to 65535 (0 too when zeroPort); false with a reason.
bool ParseLobbyAddress(const std::string& text, bool zeroPort, std::string& host, uint16_t& port,
                       std::string& error);
// HOST as an IPv4 address in network order: dotted digits, else resolved; false when neither.
bool ResolveLobbyHost(const std::string& host, uint32_t& address);

// Appends a line to a log that is kept under limit bytes: a longer one is
// moved aside as PATH.old and started anew.
void AppendBoundedLog(const std::string& path, const std::string& line, size_t limit);
constexpr size_t kLobbyLogLimit = 1024 * 1024;
