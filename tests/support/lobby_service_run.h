#pragma once
// A lobby service process of a test's own, on a port of its own, and raw
// connections to it that speak the protocol byte by byte. Every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/local/lobby_protocol.h"
#include "tests/support/lobby_keys.h"
#include "tests/support/file_bytes.h"
#include "tests/support/piped_process.h"

// A TCP port on the loopback that nothing listens on, kept for this test
// process until it ends. It lies below the range the kernel hands out for
// port 0, where every test's own service gets its port, so no other run's
// service can take it; and a lock file that other test processes respect
// keeps two runs from picking the same one. 0 when none is free.
inline uint16_t UnusedTcpPort() {
    constexpr int kFirst = 20000, kCount = 12000;  // under the kernel's 32768 and up
    static std::mutex picking;
    const std::lock_guard<std::mutex> hold(picking);
    const std::string folder = "/tmp/kelto-test-ports";
    mkdir(folder.c_str(), 0777);
    static uint32_t seed = uint32_t(getpid()) * 2654435761u ^
                           uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 500; ++attempt) {
        seed = seed * 1664525u + 1013904223u;
        const uint16_t port = uint16_t(kFirst + int((seed >> 8) % kCount));
        const int lock = open((folder + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0)
            continue;
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);
            continue;
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        if (free)
            return port;  // the lock stays held until the process ends
        close(lock);
    }
    return 0;
}

// Polls done every 5 ms until it holds or seconds pass.
template <typename Done>
bool WaitFor(Done done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// kelto_lobby serving on port (0: any), its data folder (and so its log) under dataHome.
class LobbyServiceRun {
public:
    // listenAddress: served with --listen ADDRESS:wantedPort instead of the loopback's --port.
    LobbyServiceRun(const std::string& dataHome, int idleSeconds, uint16_t wantedPort = 0,
                    const std::string& name = "service", const std::string& listenAddress = "")
        : portFile(Cleared(dataHome + "/" + name + ".port")),
          errorsFile(dataHome + "/" + name + "-errors.txt"),
          logFile(dataHome + "/kelto-store/lobby.log"),
          process({KELTO_LOBBY_BINARY, listenAddress.empty() ? "--port" : "--listen",
                   listenAddress.empty() ? std::to_string(wantedPort)
                                         : listenAddress + ":" + std::to_string(wantedPort),
                   "--port-file", portFile, "--idle-seconds", std::to_string(idleSeconds)},
                  {{"XDG_DATA_HOME", dataHome}}, errorsFile) {}
    // The test is over: the service need not wait out its idle time.
    ~LobbyServiceRun() { process.Signal(SIGTERM); }
    LobbyServiceRun(const LobbyServiceRun&) = delete;
    LobbyServiceRun& operator=(const LobbyServiceRun&) = delete;
    // Holds once the service listens; port then holds its port. A sanitized
    // service on a machine busy with other tests may take several seconds.
    // Otherwise it says whether the service ended and what it wrote.
    ::testing::AssertionResult Ready(double seconds = 30) {
        bool listening = false;
        WaitFor(
            [&] {
                const std::string text = ReadText(portFile);
                port = uint16_t(std::atoi(text.c_str()));
                listening = !text.empty() && text.back() == '\n' && port != 0;
                return listening || process.Wait(0) != PipedProcess::kStillRunning;
            },
            seconds);
        if (listening)
            return ::testing::AssertionSuccess();
        const int exit = process.Wait(0);
        return ::testing::AssertionFailure()
               << "no port in " << portFile << " after " << seconds << " s; the service "
               << (exit == PipedProcess::kStillRunning ? "still runs" : "ended with " + std::to_string(exit))
               << "\nits errors:\n" << ReadText(errorsFile) << "\nits log:\n" << ReadText(logFile);
    }
    std::string portFile, errorsFile, logFile;
    PipedProcess process;
    uint16_t port = 0;

private:
    // The path with an earlier run's file gone, before the service starts: a
    // service quicker than its starter writes its own there first.
    static std::string Cleared(const std::string& path) {
        std::remove(path.c_str());
        return path;
    }
};

// kelto_lobby --invite user --lobby lobby, sent to the service on port; its exit code.
inline int InviteCommand(uint16_t port, const std::string& user, uint64_t lobby, const std::string& errors) {
    PipedProcess invite({KELTO_LOBBY_BINARY, "--port", std::to_string(port), "--invite", user, "--lobby",
                         std::to_string(lobby)},
                        {}, errors);
    return invite.Wait(10);
}

// One connection that writes what a test gives it and reads messages back.
class RawLobbyClient {
public:
    // from: a loopback address of 127/8 to connect from ("" the usual), so that a test
    // stands for a client on another machine.
    explicit RawLobbyClient(uint16_t port, const char* host = "127.0.0.1", const char* from = "")
        : servicePort(port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && *from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                close(fd);
                fd = -1;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host, &address.sin_addr);
        serviceAddress = address.sin_addr.s_addr;
        address.sin_port = htons(port);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawLobbyClient() {
        Close();
        if (udp >= 0)
            close(udp);
    }
    RawLobbyClient(const RawLobbyClient&) = delete;
    RawLobbyClient& operator=(const RawLobbyClient&) = delete;

    bool Connected() const { return fd >= 0; }
    void Close() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    void SendBytes(const std::vector<uint8_t>& bytes) {
        if (fd >= 0)
            [[maybe_unused]] ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void Send(const LobbyMessage& message) {
        std::vector<uint8_t> bytes;
        WriteLobbyMessage(message, bytes);
        SendBytes(bytes);
    }
    // The next message; false when none came in time or the stream ended.
    bool Read(LobbyMessage& message, double seconds = 5) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            LobbyFault fault;
            const LobbyStreamReader::Step step = reader.Next(message, fault);
            if (step == LobbyStreamReader::Step::Message)
                return true;
            if (step == LobbyStreamReader::Step::Fault || fd < 0)
                return false;
            if (pendingAt < pending.size()) {
                pendingAt += reader.Feed(pending.data() + pendingAt, pending.size() - pendingAt);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd in{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&in, 1, int(left.count())) <= 0)
                return false;
            pending.resize(4096);
            const ssize_t got = recv(fd, pending.data(), pending.size(), 0);
            if (got <= 0) {
                closedByService = true;
                return false;
            }
            pending.resize(size_t(got));
            pendingAt = 0;
        }
    }
    // True when the service closed the connection within seconds (messages before it are passed over).
    bool ClosedByService(double seconds = 5) {
        LobbyMessage message;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!closedByService && std::chrono::steady_clock::now() < end)
            Read(message, 0.05);
        return closedByService;
    }
    // Greets as user on UDP port and answers the challenge with key (the
    // user's test key when none); answer is the service's last word.
    bool Greet(LobbyMessage& answer, uint64_t user, const std::string& name, uint16_t udpPort = 40000,
               uint64_t session = 1, const LobbySecretKey* key = nullptr) {
        LobbyMessage hello;
        hello.kind = LobbyKind::Hello;
        hello.user = user;
        hello.session = session;
        hello.name = name;
        hello.port = udpPort;
        Send(hello);
        if (!Read(answer) || answer.kind != LobbyKind::Challenge)
            return false;
        Send(TestLobbyProof(key ? *key : TestLobbyKey(user), answer, user, session));
        return Read(answer);
    }
    // Greets as user declaring udpPort, and shows the service the token from
    // a UDP socket of its own (UdpPort); true when welcomed and seen.
    bool LogOn(uint64_t user, const std::string& name, uint16_t udpPort = 40000, uint64_t session = 1) {
        LobbyMessage answer;
        if (!Greet(answer, user, name, udpPort, session) || answer.kind != LobbyKind::Welcome || answer.user != user)
            return false;
        LobbyMessage token;
        return Read(token) && token.kind == LobbyKind::UdpToken && ShowToken(token.nonce);
    }
    // Sends the token's datagram from UdpPort until the service says it saw it.
    bool ShowToken(const LobbyNonce& token) {
        if (udp < 0) {
            udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_ANY);  // the system picks the source that reaches the service
            socklen_t length = sizeof local;
            if (udp < 0 || bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                getsockname(udp, reinterpret_cast<sockaddr*>(&local), &length) != 0)
                return false;
            udpPort = ntohs(local.sin_port);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = serviceAddress;
        to.sin_port = htons(servicePort);
        const std::vector<uint8_t> datagram = MakeLobbyUdpHello(token);
        for (int tries = 0; tries < 20; ++tries) {
            sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            LobbyMessage seen;
            if (Read(seen, 0.25))
                return seen.kind == LobbyKind::UdpSeen && seen.port == udpPort;
        }
        return false;
    }
    uint16_t UdpPort() const { return udpPort; }
    // Asks for user; true with the answer.
    bool Query(uint64_t user, LobbyMessage& info) {
        LobbyMessage query;
        query.kind = LobbyKind::UserQuery;
        query.user = user;
        Send(query);
        return Read(info) && info.kind == LobbyKind::UserInfo && info.user == user;
    }

    // Makes a lobby of type (a StoreLobbyType); its id, 0 when refused.
    uint64_t CreateLobby(uint8_t type) {
        LobbyMessage create;
        create.kind = LobbyKind::CreateLobby;
        create.call = 1;
        create.what = type;
        create.number = 8;
        Send(create);
        LobbyMessage answer;
        while (Read(answer))
            if (answer.kind == LobbyKind::CallResult)
                return answer.code == 1 ? answer.lobby : 0;
        return 0;
    }
    // The Workshop page's address the service answers a page query with; "no answer" when none came.
    std::string AskPage() {
        LobbyMessage query;
        query.kind = LobbyKind::PageQuery;
        Send(query);
        LobbyMessage answer;
        while (Read(answer))
            if (answer.kind == LobbyKind::PageAddress)
                return answer.value;
        return "no answer";
    }
    // Asks the service to invite user to lobby; the answer's code, -1 when none came.
    int32_t Invite(uint64_t user, uint64_t lobby) {
        LobbyMessage invite;
        invite.kind = LobbyKind::Invite;
        invite.user = user;
        invite.lobby = lobby;
        Send(invite);
        LobbyMessage answer;
        while (Read(answer))
            if (answer.kind == LobbyKind::InviteResult)
                return answer.code;
        return -1;
    }

private:
    int fd = -1;
    uint16_t servicePort = 0;
    uint32_t serviceAddress = 0;  // network order
    int udp = -1;                 // bound on the first ShowToken
    uint16_t udpPort = 0;
    LobbyStreamReader reader;
    std::vector<uint8_t> pending;
    size_t pendingAt = 0;
    bool closedByService = false;
};
