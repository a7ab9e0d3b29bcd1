#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/local/lobby_protocol.h"
#include "platform/store/store.h"
#include "platform/store/store_dispatch.h"

class UdpTransport;
struct sockaddr_in;

// The local store's connection to the lobby service, on a thread of its own.
// It connects to the service's port on the loopback and greets it; when
// nothing answers it may start the service program, and when the connection
// is lost it connects again, to whichever service then answers. What it learns
// goes into the dispatch queue (events) or waits for the store's pump
// (log-on changes, log lines), so nothing reaches the game from inside a call.
class LobbyConnection {
public:
    struct Identity {
        uint64_t user = 0;
        uint64_t session = 0;  // larger for a later process of the same user
        std::string name;
        uint16_t udpPort = 0;
        LobbySecretKey secretKey{};  // signs the service's challenge
    };
    struct Settings {
        std::string host = "127.0.0.1";  // the service's address or name
        uint16_t port = kLobbyDefaultPort;
        bool mayStartService = true;
        std::string serviceProgram;  // the kelto_lobby to start; "" none
    };

    // An unknown user is asked for again after this long.
    static constexpr int64_t kUnknownRetryMs = 5000;
    // A refused greeting is tried again after this long.
    static constexpr int64_t kRefusedRetryMs = 5000;
    // A greeting unanswered this long closes the connection.
    static constexpr int64_t kGreetingWaitMs = 5000;
    static constexpr size_t kMaxNotes = 64;
    static constexpr size_t kMaxOutgoing = 1024 * 1024;
    // The token datagram is sent this often until the service says it saw one.
    static constexpr int64_t kUdpTokenIntervalMs = 250;
    // A service on another machine that does not answer a connect in this long is tried again later.
    static constexpr int64_t kConnectWaitMs = 2000;

    // dispatch receives the events; transport (may be null) learns the ports.
    LobbyConnection(const Identity& identity, const Settings& settings, StoreDispatch* dispatch,
                    UdpTransport* transport);
    ~LobbyConnection();
    LobbyConnection(const LobbyConnection&) = delete;
    LobbyConnection& operator=(const LobbyConnection&) = delete;

    // Starts the thread and waits at most waitMs for the first greeting to be
    // answered, or for it to be plain that no service will answer.
    void Start(int32_t waitMs);

    // --- for the store's pumping thread
    // The oldest log-on change not taken yet (one per call, so that a quick
    // loss and return are both seen); false when there is none.
    bool TakeChange(bool& loggedOn);
    bool TakeNote(std::string& line);
    // Asks the service for a user's name and port: true when the answer is
    // to come (one StoreUserChange then), false when the name is known, or
    // was answered unknown a moment ago, or there is no connection.
    bool AskUser(uint64_t user);
    // Asks for a user's port only (no event follows); at most once a second per user.
    void LookUpPort(uint64_t user);
    // Asks for a lobby's data: a StoreLobbyDataUpdate follows; false without a connection.
    bool AskLobbyData(uint64_t lobby);
    bool KnownName(uint64_t user, std::string& name);
    // Asks for the address of the machine's Workshop page with this user's
    // token; false without a connection. The answer waits in TakePageAddress.
    bool AskPage();
    // The service's answer to AskPage, once ("" when it serves no page).
    bool TakePageAddress(std::string& address);

    // --- lobbies, for the store's pumping thread. The connection keeps a copy
    // of every lobby the service told of; reads answer from it at once, and
    // the local user's own writes show in it before the service has them.
    // A call's result goes to the dispatch under call; false when there is
    // no connection to send it on (the caller answers it failed).
    bool CreateLobby(StoreCall call, StoreLobbyType type, int32_t limit);
    bool ListLobbies(StoreCall call);
    bool JoinLobby(StoreCall call, uint64_t lobby);
    void LeaveLobby(uint64_t lobby);
    // False when the write is not the local user's to make, or does not fit.
    bool WriteLobby(uint64_t lobby, LobbyWriteKind what, int32_t number, const std::string& key,
                    const std::string& value);
    bool SendChat(uint64_t lobby, const void* bytes, int32_t size);
    // A copy of the lobby's record; false when none is known.
    bool ReadLobby(uint64_t lobby, LobbyRecord& record);
    std::string LobbyValue(uint64_t lobby, uint64_t member, const std::string& key);
    uint64_t ListedLobby(int32_t index);
    int32_t ChatEntry(uint64_t lobby, int32_t chatId, uint64_t* sender, void* buffer, int32_t capacity);
    // Lobby records kept beyond those the local user is a member of.
    static constexpr size_t kMaxKeptLobbies = 512;

    // Bytes from the service as the thread reads them; false when the
    // connection must be closed. Public for the fuzz target.
    bool Consume(const uint8_t* bytes, size_t size);
    // As after a greeting was answered, for the fuzz target.
    void AssumeGreeted();
    // The local IPv4 address of the link to the service (network order; 0
    // unknown), which the service's report of this game's datagrams must
    // name. Connect records it; public for the tests.
    void RecordLinkAddress(uint32_t address);

private:
    void Run();
    bool Connect();
    bool ConnectBounded(int fd, const sockaddr_in& address);
    void SendUdpToken();
    void Disconnect(const std::string& why);
    bool SpawnService();
    bool Handle(const LobbyMessage& message);
    bool HandleLobby(const LobbyMessage& message, std::unique_lock<std::mutex>& guard);
    void KeepRecord(const LobbyRecord& record);  // lock held
    bool Member(uint64_t lobby);                 // lock held
    void Queue(const LobbyMessage& message);  // lock held
    void Note(const std::string& line);        // lock held
    void Problem(const std::string& line);     // lock held
    void NoteForeignDatagrams(uint32_t address, uint16_t port);  // lock held
    void SignalOutcome();                      // lock held
    void Wake();
    static int64_t NowMs();

    const Identity identity;
    const Settings settings;
    StoreDispatch* const dispatch;
    UdpTransport* const transport;
    std::thread thread;
    int wakeFd = -1;
    int socketFd = -1;                   // the thread's
    LobbyStreamReader reader;            // the thread's; anew per connection
    std::vector<uint8_t> sending;        // the thread's: bytes under way

    std::mutex lock;                     // guards everything below
    std::condition_variable outcome;
    bool outcomeKnown = false;           // the first attempt has an answer
    bool stopping = false;
    bool greeted = false;
    bool proven = false;                 // the challenge of this connection was answered
    uint32_t serviceAddress = 0;         // the thread's: the service's IPv4 address, network order
    uint32_t linkAddress = 0;            // the thread's: this end of the link to it, network order; 0 unknown
    bool udpTokenDue = false;            // a token to show from the UDP socket until UdpSeen
    LobbyNonce udpToken{};
    int64_t udpTokenAt = 0;              // when to send it next
    int32_t udpTokenTries = 0;
    std::deque<bool> changes;
    std::deque<std::string> notes;
    std::string lastProblem;             // said once until something else happens
    int64_t greetBy = 0;                 // the greeting's answer is due; 0 none awaited
    std::vector<uint8_t> outgoing;       // queued by the store's calls
    std::map<uint64_t, std::string> names;
    std::map<uint64_t, int64_t> unknownUntil;  // user -> when to ask again
    std::set<uint64_t> asked;            // a StoreUserChange is owed
    std::map<uint64_t, int64_t> portAsked;     // user -> when last asked
    int64_t retryAt = 0;                 // no attempt before this

    struct KeptLobby {
        LobbyRecord record;
        std::deque<std::pair<int32_t, LobbyMessage>> chat;  // the newest entries by chat id
    };
    std::map<uint64_t, KeptLobby> lobbies;
    std::deque<LobbyMessage> unconfirmed;   // the local user's writes the service has not done yet
    uint32_t lastWrite = 0;
    std::map<StoreCall, LobbyCallKind> calls;  // awaiting their answer
    std::vector<uint64_t> listed;           // the last list answer
    bool pageAnswered = false;
    std::string pageAddress;                // the last page answer, unchecked
};
