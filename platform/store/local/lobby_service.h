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

    explicit LobbyService(LogSink log);

    // A new connection; answers its number.
    int32_t Connect();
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

private:
    struct Client {
        LobbyStreamReader reader;
        std::vector<uint8_t> out;  // unsent bytes
        uint64_t user = 0;         // once greeted
        uint64_t session = 0;
        bool greeted = false;
        bool command = false;      // a one-shot command connection
        bool closeWhenSent = false;
        bool challenged = false;   // a Hello was answered with nonce; its Proof is due
        LobbyMessage hello;        // kept until the proof
        LobbyNonce nonce{};
        bool hasToken = false;     // a UdpToken was issued
        LobbyNonce udpToken{};
    };
    struct User {
        std::string name;
        int32_t client = -1;  // the connection while logged on; -1 none
        uint16_t port = 0;    // its UDP port while logged on, as its datagrams showed it; 0 unknown
        uint32_t address = 0; // of those datagrams, network order; 0 unknown
    };

    // False when the client must be dropped.
    bool Handle(int32_t id, Client& client, const LobbyMessage& message);
    bool Greet(int32_t id, Client& client, const LobbyMessage& hello);
    bool Challenge(int32_t id, Client& client, const LobbyMessage& hello);
    bool CheckProof(int32_t id, Client& client, const LobbyMessage& proof);
    void Refuse(int32_t id, Client& client, LobbyRefusal reason);
    void Invite(int32_t id, Client& client, const LobbyMessage& invite);
    void ListUsers(int32_t id, Client& client);
    void HandleLobby(const Client& client, const LobbyMessage& message);
    // Sends to user's connection, if it has one.
    void SendToUser(uint64_t user, const LobbyMessage& message);
    void Send(int32_t id, Client& client, const LobbyMessage& message);
    std::string Who(const Client& client) const;

    LogSink log;
    std::map<int32_t, Client> clients;
    std::map<uint64_t, User> users;  // everyone seen while the service runs
    std::map<LobbyNonce, int32_t> udpTokens;  // token -> the connection it was issued on
    std::vector<int32_t> dropped;
    int32_t nextClient = 1;
    LobbyTable table;
    UserRegistry registry;
};

// Exit codes of kelto_lobby.
constexpr int kLobbyExitOk = 0;
constexpr int kLobbyExitError = 1;
constexpr int kLobbyExitUsage = 2;
constexpr int kLobbyExitPortInUse = 3;  // another service has the port
constexpr int kLobbyExitNotFound = 4;   // an invitation's user is not logged on
constexpr int kLobbyExitNoService = 5;  // nothing answers on the port

struct LobbyServiceOptions {
    std::string address = "127.0.0.1";  // IPv4 address to serve on
    uint16_t port = kLobbyDefaultPort;  // 0: any free port
    std::string portFile;               // where the port taken is written; "" none
    int32_t idleSeconds = 60;           // ends after this long without a client
    std::string logPath;                // "" logs nowhere
    std::string registryPath;           // users' keys; "" kept in memory only
    UserRegistry::KeepAside keepAside;  // moves a damaged registry out of the way
};

// Serves on the options' address until idle or ended by SIGTERM or SIGINT;
// answers an exit code.
int RunLobbyService(const LobbyServiceOptions& options);

// Asks the service on port to invite user (digits: an id, else a name) to
// lobby; answers an exit code and says what happened on standard output.
int SendLobbyInvite(uint16_t port, const std::string& user, uint64_t lobby);

// Asks the service on port for the users logged on and prints one line per
// user, "user ID port UDP-PORT NAME"; answers an exit code.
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
