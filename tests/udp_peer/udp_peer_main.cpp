// A process of the packet transport's end-to-end test, on the local store.
//
//   kelto_udp_peer exchange FRAMES BATCHES   sends FRAMES unreliable 12-byte
//       records and BATCHES reliable batches of records (up to 64 KiB) to its
//       peer, and checks what the peer sends the same way;
//   kelto_udp_peer attack COUNT              sends COUNT damaged datagrams and
//       COUNT that claim each target's id, from its own port.
//   kelto_udp_peer stranger SECONDS          a stranger to a game: for SECONDS
//       or until "quit", sends every target damaged datagrams, datagrams that
//       claim each target's id from its own port, and well-formed runs of
//       input records under an id of its own, with other players' slots and
//       frames far ahead.
//   kelto_udp_peer member MODE LOBBY SECONDS   a hostile member of a game:
//       logs on as the profile of KELTO_STORE_PROFILE, joins the lobby, counts
//       in at the start as a game does and then, as MODE says (see kModes):
//       plays on while it floods every member with fragments, forges others'
//       departures, sends two members different records, sends again what
//       its links carried, floods the lobby's chat, or only plays along; or
//       falls silent, or sends its records only under a key of its own; or
//       shows its UDP token again from ever new ports and from another
//       address of this machine than its connection's.
//       Reads "peer U P" (each member's UDP port, for what it sends outside
//       the transport) and "quit"; tells "removed by U" when the lobby's
//       owner takes it out.
//
// Ports are picked by the system, so a process first writes "port P user U
// loggedon 0|1" and then reads lines from standard input: "peer U P" (the
// peer, or a target of the attack), "go", and, once the test has seen every
// "done", "quit". Logged on to a lobby service, the exchange also takes
// "peer U" (the service gives the port to a member of a lobby with U;
// answered "found U NAME port 0|1"), "name U" (answered "name U NAME"),
// "host" (makes a public lobby of two; answered "lobby L code C") and
// "join L" (answered "joined L code C"). "key U HEX" hands the link with U
// its key (64 hex digits), as the service does for two members of a lobby.
// It ends with "figures ..." and exit code 0 when everything it got was right.
#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/local/datagram.h"
#include "online/action_record.h"
#include "platform/store/local/local_store.h"
#include "platform/store/local/lobby_protocol.h"
#include "tests/support/udp_peers.h"

namespace {

constexpr size_t kRecord = 12;
constexpr int32_t kRecordChannel = 0;
constexpr int32_t kBatchChannel = 1;
constexpr uint8_t kAttackByte = 0xEE;  // every byte an attacker sends
constexpr uint64_t kStrangerUser = 0x5354524E47455231ull;  // an id no profile has

// The records of batch k: between 1 and 5461 (64 KiB), each naming its batch and place.
std::vector<uint8_t> Batch(uint64_t sender, uint32_t k) {
    const size_t records = k == 3 ? kMaxReliablePacket / kRecord : 1 + (size_t(k) * 997 + 13) % 1500;
    std::vector<uint8_t> bytes(records * kRecord);
    for (size_t r = 0; r < records; ++r) {
        uint8_t* record = bytes.data() + r * kRecord;
        record[0] = uint8_t(sender);
        std::memcpy(record + 4, &k, 4);
        const uint32_t place = uint32_t(r);
        std::memcpy(record + 8, &place, 4);
    }
    return bytes;
}

bool ReadLine(std::string& line, int timeoutMs) {
    line.clear();
    for (;;) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, timeoutMs) <= 0)
            return false;
        char c = 0;
        if (read(0, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

int Fail(const std::string& why) {
    std::printf("failed %s\n", why.c_str());
    std::fflush(stdout);
    return 1;
}

int Exchange(uint32_t frames, uint32_t batches) {
    LocalStore store;
    if (!store.Start() || !store.Transport())
        return Fail("no store");
    UdpTransport& transport = *store.Transport();
    std::printf("port %u user %llu loggedon %d\n", transport.Port(), (unsigned long long)store.GetLocalUserId(),
                store.IsLoggedOn() ? 1 : 0);
    std::fflush(stdout);
    SessionEvents listener;
    store.SetEventListener(&listener);
    uint64_t peer = 0;
    std::string line;
    // The service tells a user's name and port; the answer is awaited here.
    auto askService = [&](uint64_t user) {
        store.RequestUserInformation(user, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (store.RequestUserInformation(user, true) && std::chrono::steady_clock::now() < deadline) {
            store.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // A lobby call's result; a failed one when the service does not answer in time.
    struct CallResult final : IStoreCallTarget {
        void OnStoreResult(StoreCall, const StoreResult& got, bool ioFailure) override {
            result = got;
            if (ioFailure)
                result.code = kStoreFailed;
            answered = true;
        }
        StoreResult result{StoreResultKind::LobbyCreated, kStoreFailed};
        bool answered = false;
    };
    auto awaitCall = [&](StoreCall call) {
        CallResult target;
        store.WatchCall(call, &target);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!target.answered && std::chrono::steady_clock::now() < deadline) {
            store.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!target.answered)
            store.ForgetCall(call);
        return target.result;
    };
    while (ReadLine(line, 20000) && line != "go") {
        unsigned long long user = 0;
        unsigned port = 0;
        const int fields = std::sscanf(line.c_str(), "peer %llu %u", &user, &port);
        if (fields == 2) {
            peer = user;
            transport.SetPeer(user, uint16_t(port));
        } else if (fields == 1) {
            peer = user;
            askService(user);
            // A member of a lobby with the user hears his port with the lobby's record, maybe only now.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!transport.HasPeerPort(user) && std::chrono::steady_clock::now() < deadline) {
                store.Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::printf("found %llu %s port %d\n", user, store.GetUserName(user).c_str(),
                        transport.HasPeerPort(user) ? 1 : 0);
            std::fflush(stdout);
        } else if (char hex[65] = {}; std::sscanf(line.c_str(), "key %llu %64s", &user, hex) == 2 &&
                   std::strlen(hex) == 64) {
            LinkKey key{};
            for (size_t i = 0; i < key.size(); ++i)
                key[i] = uint8_t(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
            transport.SetPeerKey(user, 1, 1, key);
        } else if (std::sscanf(line.c_str(), "name %llu", &user) == 1) {
            askService(user);
            std::printf("name %llu %s\n", user, store.GetUserName(user).c_str());
            std::fflush(stdout);
        } else if (unsigned long long lobby = 0; line == "host" || std::sscanf(line.c_str(), "join %llu", &lobby) == 1) {
            const StoreResult result = line == "host" ? awaitCall(store.CreateLobby(StoreLobbyType::Public, 2))
                                                      : awaitCall(store.JoinLobby(lobby));
            std::printf("%s %llu code %d\n", line == "host" ? "lobby" : "joined", (unsigned long long)result.id,
                        result.code);
            std::fflush(stdout);
        }
    }
    if (line != "go" || peer == 0)
        return Fail("no peer");
    const uint64_t self = store.GetLocalUserId();
    int strangerRequests = 0;
    uint32_t nextBatch = 0;      // the batch expected next from the peer
    uint32_t unreliable = 0;     // records the peer sent unreliably that arrived
    std::vector<uint8_t> buffer(kMaxReliablePacket);
    std::string fault;
    auto readAll = [&] {
        store.Pump();
        // Only the peer's session is taken, as the online layer does.
        for (uint64_t user : listener.requests) {
            if (user == peer)
                store.AcceptSession(user);
            else
                strangerRequests++;
        }
        listener.requests.clear();
        uint32_t size = 0;
        for (int32_t channel : {kRecordChannel, kBatchChannel}) {
            while (store.IsPacketAvailable(&size, channel)) {
                uint64_t sender = 0;
                uint32_t got = 0;
                store.ReadPacket(buffer.data(), uint32_t(buffer.size()), &got, &sender, channel);
                if (!fault.empty())
                    continue;
                // An attacker's payload is all kAttackByte; a record of the
                // peer starts with the low byte of its id, which may be that too.
                const bool attack = std::all_of(buffer.begin(), buffer.begin() + got,
                                                [](uint8_t byte) { return byte == kAttackByte; });
                if (sender != peer || got % kRecord != 0 || got == 0 || attack) {
                    fault = "a packet of " + std::to_string(got) + " bytes from " + std::to_string(sender);
                } else if (channel == kRecordChannel) {
                    unreliable++;
                } else if (std::vector<uint8_t>(buffer.begin(), buffer.begin() + got) != Batch(peer, nextBatch)) {
                    fault = "batch " + std::to_string(nextBatch) + " wrong, lost or twice";
                } else {
                    nextBatch++;
                }
            }
        }
    };
    const uint32_t framesPerBatch = std::max<uint32_t>(1, frames / std::max<uint32_t>(1, batches));
    uint32_t sentBatches = 0;
    for (uint32_t frame = 0; frame < frames || sentBatches < batches; ++frame) {
        if (frame < frames) {
            uint8_t record[kRecord] = {uint8_t(self)};
            std::memcpy(record + 8, &frame, 4);
            store.SendPacket(peer, record, kRecord, StoreSendType::UnreliableNoDelay, kRecordChannel);
        }
        if (sentBatches < batches && frame % framesPerBatch == 0) {
            const std::vector<uint8_t> batch = Batch(self, sentBatches++);
            if (!store.SendPacket(peer, batch.data(), uint32_t(batch.size()), StoreSendType::Reliable, kBatchChannel))
                return Fail("a batch was refused");
        }
        readAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((nextBatch < batches || transport.UnacknowledgedCount() > 0) && fault.empty() &&
           std::chrono::steady_clock::now() < deadline) {
        readAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("done\n");
    std::fflush(stdout);
    // Until every process is done, the peer's retransmissions still want acknowledgements.
    while (ReadLine(line, 100) ? line != "quit" : std::chrono::steady_clock::now() < deadline)
        readAll();
    readAll();
    const UdpTransport::Figures figures = transport.GetFigures();
    std::printf("figures batches %u unreliable %u lost %llu duplicated %llu retransmitted %llu strangers %llu "
                "damaged %llu requests %d\n",
                nextBatch, unreliable, (unsigned long long)figures.lost, (unsigned long long)figures.duplicated,
                (unsigned long long)figures.retransmitted, (unsigned long long)figures.strangers,
                (unsigned long long)figures.damaged, strangerRequests);
    if (fault.empty() && nextBatch != batches)
        fault = "only " + std::to_string(nextBatch) + " batches arrived";
    if (fault.empty() && strangerRequests > 0)
        fault = "a stranger asked for a session";
    if (!fault.empty())
        return Fail(fault);
    std::printf("ok\n");
    return 0;
}

struct Target {
    uint64_t user;
    uint16_t port;
};

// A socket of its own on the loopback, its port told on standard output, and
// the targets read from standard input up to "go"; -1 when there is no socket.
int OpenStranger(std::vector<Target>& targets) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof self;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0)
        return -1;
    std::printf("port %u user 0\n", ntohs(self.sin_port));
    std::fflush(stdout);
    std::string line;
    while (ReadLine(line, 20000) && line != "go") {
        unsigned long long user = 0;
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "peer %llu %u", &user, &port) == 2)
            targets.push_back({user, uint16_t(port)});
    }
    return fd;
}

// Round i of an attack on every target. payload fills the well-formed
// datagrams; records adds runs of input records under the stranger's own id.
void AttackRound(int fd, const std::vector<Target>& targets, uint32_t i, const std::vector<uint8_t>& payload,
                 bool records, uint32_t& state) {
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    uint8_t datagram[kMaxDatagramSize];
    for (const Target& to : targets) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(to.port);
        const auto send = [&](size_t size) {
            sendto(fd, datagram, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        };
        DatagramHeader header;
        header.kind = i % 2 ? DatagramKind::Reliable : DatagramKind::Unreliable;
        header.channel = records ? 0 : uint32_t(i % 2);
        header.sequence = i / 2;
        header.oldest = i / 2;
        header.payloadLength = uint16_t(payload.size());
        // Well formed, with the id of one of the targets, but from this port.
        for (const Target& claimed : targets) {
            header.sender = claimed.user;
            send(WriteDatagram(header, payload.data(), datagram));
        }
        if (records) {
            header.sender = kStrangerUser;
            send(WriteDatagram(header, payload.data(), datagram));
        }
        // Damaged: a valid header spoilt in one place, or bytes at random.
        DatagramHeader spoilt;
        spoilt.sender = to.user;
        spoilt.payloadLength = 12;
        const uint8_t bytes[12] = {kAttackByte, kAttackByte, kAttackByte, kAttackByte, kAttackByte, kAttackByte,
                                   kAttackByte, kAttackByte, kAttackByte, kAttackByte, kAttackByte, kAttackByte};
        size_t size = WriteDatagram(spoilt, bytes, datagram);
        datagram[next() % size] ^= uint8_t(1 + next() % 255);
        if (i % 3 == 0) {
            size = 1 + next() % kMaxDatagramSize;
            for (size_t b = 0; b < size; ++b)
                datagram[b] = uint8_t(next());
        }
        send(size);
    }
}

int Attack(uint32_t count) {
    std::vector<Target> targets;
    const int fd = OpenStranger(targets);
    if (fd < 0)
        return Fail("no socket");
    uint32_t state = 12345;
    const std::vector<uint8_t> payload(24, kAttackByte);
    for (uint32_t i = 0; i < count; ++i) {
        AttackRound(fd, targets, i, payload, false, state);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    close(fd);
    std::printf("done\n");
    std::fflush(stdout);
    std::string line;
    while (ReadLine(line, 60000) && line != "quit") {
    }
    std::printf("ok\n");
    return 0;
}

// Input records as a game sends them: a slot, axes, buttons, a lag stamp and
// a frame; every other run names a frame far ahead of any game.
std::vector<uint8_t> StrangerRecords(uint32_t round) {
    constexpr size_t kRecords = 8;
    std::vector<uint8_t> bytes(kRecords * kRecord);
    for (size_t r = 0; r < kRecords; ++r) {
        uint8_t* record = bytes.data() + r * kRecord;
        record[0] = uint8_t((round + r) % 8);
        record[1] = uint8_t(round * 37);
        record[2] = uint8_t(round * 11);
        record[3] = uint8_t((round + r) & 0x3F);
        record[5] = uint8_t(round % 2 ? 100 : 0);
        const uint32_t frame = round % 2 ? 1000000u + round : round / 2 + uint32_t(r);
        std::memcpy(record + 8, &frame, 4);
    }
    return bytes;
}

int Stranger(uint32_t seconds) {
    std::vector<Target> targets;
    const int fd = OpenStranger(targets);
    if (fd < 0)
        return Fail("no socket");
    uint32_t state = 54321;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    uint32_t rounds = 0;
    // A few rounds a frame: steady noise beside the game, not a flood.
    while (std::chrono::steady_clock::now() < end && !(ReadLine(line, 0) && line == "quit")) {
        AttackRound(fd, targets, rounds, StrangerRecords(rounds), true, state);
        rounds++;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
    std::printf("done rounds %u\n", rounds);
    std::fflush(stdout);
    return 0;
}


// What a hostile member does once the game runs. Each is a row of the
// end-to-end table.
enum class Hostility : uint8_t {
    Flood, ForgeDeparture, Silence, Equivocate, ForeignRecords, Replay, WrongKey, ChatFlood, Along, ShowsToken
};
constexpr struct {
    const char* name;
    Hostility mode;
} kModes[] = {
    {"flood", Hostility::Flood},
    {"forge", Hostility::ForgeDeparture},
    {"silence", Hostility::Silence},
    {"equivocate", Hostility::Equivocate},
    // The stranger's records, from a member: others' slots, frames far ahead.
    {"records", Hostility::ForeignRecords},
    // Plays on, and sends its own sealed records and what the members sent
    // it again, to each member, from its own address.
    {"replay", Hostility::Replay},
    // Counts in at the start, then seals its records and batches with a key
    // the service never gave: nothing it sends after the start is a member's.
    {"wrongkey", Hostility::WrongKey},
    // Plays on, and sends the lobby's chat as many of the longest lines as
    // its link to the service takes.
    {"chat", Hostility::ChatFlood},
    // Plays on and nothing more: the case's harm comes from elsewhere.
    {"along", Hostility::Along},
    // Plays on, and shows its UDP token to the service again and again: from
    // ever new ports, as if its endpoint kept moving, and from another
    // address of this machine than its connection's (another host's, to the
    // service) before its own socket does and all along after.
    {"token", Hostility::ShowsToken},
};

// Token datagrams of the member who shows his token per pass.
constexpr uint32_t kTokenBurst = 8;
constexpr auto kTokenPass = std::chrono::milliseconds(10);

// Stands between the member's store and the service as anyone on the path
// may: the connection passes through as it is, and the token datagram the
// store sends to the relay's port is kept for the member to show as it likes.
class TokenRelay {
public:
    ~TokenRelay() {
        stop = true;
        if (thread.joinable())
            thread.join();
        for (int fd : {listener, datagrams, client, upstream})
            if (fd >= 0)
                close(fd);
    }
    // Listens on a loopback port with both TCP and UDP; false when it cannot.
    bool Start(uint16_t service) {
        servicePort = service;
        for (int tries = 0; tries < 20 && datagrams < 0; ++tries) {
            if (listener >= 0)
                close(listener);
            listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(0);
            socklen_t length = sizeof address;
            if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                return false;
            port = ntohs(address.sin_port);
            const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (udp >= 0 && bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                datagrams = udp;
            else if (udp >= 0)
                close(udp);
        }
        if (datagrams < 0)
            return false;
        thread = std::thread([this] { Run(); });
        return true;
    }
    uint16_t Port() const { return port; }
    // The newest token datagram the store sent; false while there is none.
    bool Hello(std::vector<uint8_t>& hello) {
        std::lock_guard<std::mutex> guard(lock);
        hello = latest;
        return !hello.empty();
    }

private:
    static sockaddr_in Loopback(uint16_t at) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(at);
        return address;
    }
    // Copies what from has to to; false once either end closed.
    static bool Pass(int from, int to) {
        uint8_t bytes[16384];
        const ssize_t got = recv(from, bytes, sizeof bytes, 0);
        for (ssize_t sent = 0; got > 0 && sent < got;) {
            const ssize_t wrote = send(to, bytes + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            sent += wrote;
        }
        return got > 0;
    }
    void Run() {
        while (!stop) {
            pollfd polls[3] = {{datagrams, POLLIN, 0}, {client < 0 ? listener : client, POLLIN, 0},
                               {upstream, POLLIN, 0}};
            if (poll(polls, upstream >= 0 ? 3 : 2, 20) <= 0)
                continue;
            if (polls[0].revents & POLLIN) {
                uint8_t bytes[256];
                const ssize_t got = recv(datagrams, bytes, sizeof bytes, 0);
                LobbyNonce token;
                if (got > 0 && ParseLobbyUdpHello(bytes, size_t(got), token)) {
                    std::lock_guard<std::mutex> guard(lock);
                    latest.assign(bytes, bytes + got);
                }
            }
            if (client < 0 && (polls[1].revents & POLLIN)) {
                client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in service = Loopback(servicePort);
                if (client >= 0 && upstream >= 0 &&
                    connect(upstream, reinterpret_cast<const sockaddr*>(&service), sizeof service) == 0)
                    continue;
                polls[1].revents = POLLHUP;
            }
            const bool closed = (client >= 0 && (polls[1].revents & (POLLIN | POLLHUP | POLLERR)) &&
                                 !Pass(client, upstream)) ||
                                (upstream >= 0 && (polls[2].revents & (POLLIN | POLLHUP | POLLERR)) &&
                                 !Pass(upstream, client));
            if (closed) {
                // The store connects again, through the relay again.
                for (int* fd : {&client, &upstream})
                    if (*fd >= 0)
                        close(*fd), *fd = -1;
            }
        }
    }

    int listener = -1, datagrams = -1, client = -1, upstream = -1;
    uint16_t port = 0, servicePort = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex lock;
    std::vector<uint8_t> latest;  // the store's last token datagram; empty before it sent one
};

// An address of this machine that is not a loopback one, as text; "" when it has none.
std::string OtherLocalAddress() {
    ifaddrs* all = nullptr;
    std::string found;
    if (getifaddrs(&all) != 0)
        return found;
    for (const ifaddrs* at = all; at && found.empty(); at = at->ifa_next) {
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char shown[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &address, shown, sizeof shown);
        found = shown;
    }
    freeifaddrs(all);
    return found;
}

// Chat lines of the flood per pass.
constexpr uint32_t kChatBurst = 64;

// The flood: reliable fragments that each claim the last of kFloodFragments
// of a packet never completed, on every channel but the records', every
// sequence the receive window takes, to each member.
constexpr uint16_t kFloodFragments = 55;
constexpr uint32_t kFloodChannels = 15;
constexpr uint32_t kFloodSequences = 1023;
constexpr uint32_t kFloodBurst = 256;  // datagrams to each member per pass
// Own records kept per member for the reliable batches: more than the largest lead.
constexpr size_t kRecentRecords = 12;
constexpr uint8_t kLobbyPlayerSlots = 8;
// Datagrams kept to send again, and how many of them go out to each member
// a pass: steady, a few hundred a second, beside the game.
constexpr size_t kReplayKept = 64;
constexpr size_t kReplayBurst = 8;
constexpr auto kReplayPass = std::chrono::milliseconds(20);

// The datagram a transport writes for an unreliable run of records.
size_t UnreliableDatagram(uint64_t self, const uint8_t* payload, size_t size, uint8_t* datagram) {
    DatagramHeader header;
    header.kind = DatagramKind::Unreliable;
    header.sender = self;
    header.channel = uint32_t(kRecordChannel);
    header.payloadLength = uint16_t(size);
    return WriteDatagram(header, payload, datagram);
}

void SendTo(int fd, uint16_t port, const uint8_t* datagram, size_t size) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    sendto(fd, datagram, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// The descriptor of this process's UDP socket bound to port (the store's
// transport's), so that datagrams no transport would send leave from the
// address the service gave the member; -1 when none is found.
int SocketAtPort(uint16_t port) {
    DIR* folder = opendir("/proc/self/fd");
    int found = -1;
    while (folder && found < 0) {
        const dirent* entry = readdir(folder);
        if (!entry)
            break;
        const int fd = std::atoi(entry->d_name);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (fd > 2 && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
            getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM)
            found = fd;
    }
    if (folder)
        closedir(folder);
    return found;
}

struct Member {
    uint64_t user = 0;
    uint8_t slot = kStartMarkerSlot;  // the player slot the lobby gave; none yet
};

int HostileMember(const std::string& modeName, uint64_t lobby, uint32_t seconds) {
    const auto mode = std::find_if(std::begin(kModes), std::end(kModes),
                                   [&](const auto& row) { return modeName == row.name; });
    if (mode == std::end(kModes))
        return Fail("no mode " + modeName);
    const bool showsToken = mode->mode == Hostility::ShowsToken;
    const uint16_t servicePort = uint16_t(std::strtoul(std::getenv("KELTO_LOBBY_PORT") ? std::getenv("KELTO_LOBBY_PORT")
                                                                                         : "0",
                                                        nullptr, 10));
    std::unique_ptr<TokenRelay> relay;
    if (showsToken) {
        relay = std::make_unique<TokenRelay>();
        if (servicePort == 0 || !relay->Start(servicePort))
            return Fail("no relay to the service");
        setenv("KELTO_LOBBY_ADDRESS", ("127.0.0.1:" + std::to_string(relay->Port())).c_str(), 1);
    }
    // The other address: another host's, to the service. With none, another
    // loopback one, which is this machine's as the link's is.
    std::string foreignAddress = showsToken ? OtherLocalAddress() : "";
    const bool foreignIsOtherHost = !foreignAddress.empty();
    if (showsToken && !foreignIsOtherHost)
        foreignAddress = "127.0.0.2";
    int foreignFd = -1;
    if (!foreignAddress.empty()) {
        foreignFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, foreignAddress.c_str(), &from.sin_addr);
        if (foreignFd < 0 || bind(foreignFd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
            return Fail("cannot send from " + foreignAddress);
    }
    std::vector<uint8_t> shownHello;  // the token datagram last shown from the transport's own socket
    uint32_t tokenSent = 0;           // token datagrams sent from new ports or the other address
    LocalStore store;
    if (!store.Start() || !store.Transport())
        return Fail("no store");
    // Shows the token as the mode says; the first time from the transport's own socket.
    const int own = showsToken ? SocketAtPort(store.Transport()->Port()) : -1;
    auto nextShow = std::chrono::steady_clock::now();
    const auto showToken = [&] {
        if (own < 0)
            return;
        std::vector<uint8_t> hello;
        const auto showFrom = [&](int fd) {
            SendTo(fd, servicePort, hello.data(), hello.size());
            tokenSent++;
        };
        if (relay->Hello(hello) && hello != shownHello) {
            // The other host first: the service must not take it for the member's endpoint.
            if (foreignIsOtherHost)
                for (uint32_t i = 0; i < kTokenBurst; ++i)
                    showFrom(foreignFd);
            // Then from the transport's own socket, whose endpoint it is.
            SendTo(own, servicePort, hello.data(), hello.size());
            shownHello = hello;
        } else if (!shownHello.empty() && std::chrono::steady_clock::now() >= nextShow) {
            // Hundreds a second, far past any budget, beside games that share the machine.
            nextShow = std::chrono::steady_clock::now() + kTokenPass;
            hello = shownHello;
            for (uint32_t i = 0; i < kTokenBurst; ++i) {
                if (i % 2) {
                    showFrom(foreignFd);
                    continue;
                }
                const int fresh = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                if (fresh >= 0) {
                    showFrom(fresh);
                    close(fresh);
                }
            }
        }
    };
    SessionEvents listener;
    store.SetEventListener(&listener);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < end) {
            store.Pump();
            showToken();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    if (!pumpUntil([&] { return store.IsLoggedOn(); }))
        return Fail("not logged on");
    const uint64_t self = store.GetLocalUserId();
    UdpTransport& transport = *store.Transport();
    std::printf("port %u user %llu loggedon 1\n", transport.Port(), (unsigned long long)self);
    std::fflush(stdout);
    // Joined as a game joins: asked again until the host's lobby lets it in.
    auto lastAsk = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto joined = [&] {
        for (int32_t i = 0; i < store.GetLobbyMemberCount(lobby); ++i)
            if (store.GetLobbyMemberByIndex(lobby, i) == self)
                return true;
        if (std::chrono::steady_clock::now() - lastAsk > std::chrono::milliseconds(500)) {
            store.JoinLobby(lobby);
            lastAsk = std::chrono::steady_clock::now();
        }
        return false;
    };
    if (!pumpUntil(joined))
        return Fail("not let into the lobby");
    std::printf("joined\n");
    std::fflush(stdout);

    std::vector<Member> others;
    std::map<uint64_t, uint16_t> ports;  // each member's UDP port, as the test told it
    uint8_t ownSlot = kStartMarkerSlot;
    uint32_t highest = 0;     // the highest frame of the others' input records
    uint32_t lowest = UINT32_MAX;  // and the lowest
    uint32_t sentUpTo = 0;    // own records sent for the odd frames up to this
    uint32_t markers = 0, floodSent = 0, forged = 0, records = 0, chatSent = 0;
    bool started = false;
    uint64_t removedBy = 0;
    auto nextMarker = std::chrono::steady_clock::now();
    auto nextBatch = nextMarker, nextForgery = nextMarker, nextReplay = nextMarker;
    std::vector<std::vector<uint8_t>> recent;  // per member: own records of the last frames
    const int flood = SocketAtPort(transport.Port());
    // Replay: sealed datagrams this member sent or was sent, kept to send
    // again; the oldest goes first when full.
    std::vector<std::vector<uint8_t>> kept;
    size_t keptNext = 0;
    uint32_t replayed = 0, capturedOwn = 0, capturedTheirs = 0;
    const auto keep = [&](const uint8_t* datagram, size_t size) {
        if (kept.size() < kReplayKept)
            kept.emplace_back(datagram, datagram + size);
        else
            kept[keptNext++ % kReplayKept].assign(datagram, datagram + size);
    };
    LinkKey ownKey{};
    if (mode->mode == Hostility::WrongKey && !MakeLinkKey(ownKey))
        return Fail("no random key");
    uint32_t wrongSequence = 0, wronglySealed = 0;
    // Sends a written datagram to member to from the transport's own
    // address, sealed as that link seals its next one; under ownKey instead
    // of the link's in the wrong key's mode. False when nothing was sent.
    const auto sendSealed = [&](uint64_t to, uint8_t* datagram, size_t size) {
        const auto port = ports.find(to);
        uint8_t plain[kMaxDatagramSize];
        std::memcpy(plain, datagram, size);
        if (flood < 0 || port == ports.end() || !transport.SealAsSent(to, datagram, size))
            return false;
        DatagramHeader header;
        if (mode->mode == Hostility::WrongKey) {
            if (ParseDatagram(datagram, size, header) != DatagramFault::Ok)
                return false;
            // The link's key number and a fresh counter: only the tag can tell.
            std::memcpy(datagram, plain, size);
            SealDatagram(ownKey, header.key, header.counter, self < to, datagram, size);
            wronglySealed++;
        }
        SendTo(flood, port->second, datagram, size);
        return true;
    };
    // A run of own records to member index to, as the mode sends them.
    const auto sendRecords = [&](size_t to, const uint8_t* bytes, size_t size, bool reliable) {
        const uint64_t user = others[to].user;
        uint8_t datagram[kMaxDatagramSize];
        if (mode->mode == Hostility::Replay && !reliable) {
            const size_t length = UnreliableDatagram(self, bytes, size, datagram);
            if (sendSealed(user, datagram, length)) {
                keep(datagram, length);
                capturedOwn++;
            }
            return;
        }
        if (mode->mode != Hostility::WrongKey) {
            store.SendPacket(user, bytes, uint32_t(size), reliable ? StoreSendType::Reliable
                                                                    : StoreSendType::UnreliableNoDelay, 0);
            return;
        }
        if (!reliable) {
            sendSealed(user, datagram, UnreliableDatagram(self, bytes, size, datagram));
            return;
        }
        // A batch in two fragments, as a longer one would come.
        DatagramHeader header;
        header.kind = DatagramKind::Reliable;
        header.sender = self;
        header.channel = uint32_t(kRecordChannel);
        header.sequence = header.oldest = ++wrongSequence;
        header.fragmentCount = size > 1 ? 2 : 1;
        for (uint16_t index = 0; index < header.fragmentCount; ++index) {
            const size_t at = index == 0 ? 0 : size / 2;
            header.fragmentIndex = index;
            header.payloadLength = uint16_t(header.fragmentCount == 1 ? size : index == 0 ? size / 2 : size - size / 2);
            sendSealed(user, datagram, WriteDatagram(header, bytes + at, datagram));
        }
    };
    std::string line;
    std::vector<uint8_t> buffer(kMaxReliablePacket);
    const auto ownRecord = [&](size_t to, uint32_t frame) {
        CActionRecord record{};
        record.bytes[0] = ownSlot;
        // Two members told different input: the same frame plays differently on each.
        if (mode->mode == Hostility::Equivocate && to == 0) {
            record.bytes[1] = 127;
            record.bytes[3] = kRecordButtonShoot;
        }
        record.SetFrame(frame);
        return record;
    };
    while (std::chrono::steady_clock::now() < end && !(ReadLine(line, 0) && line == "quit")) {
        unsigned long long user = 0;
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "peer %llu %u", &user, &port) == 2)
            ports[user] = uint16_t(port);
        line.clear();
        if (mode->mode == Hostility::Replay && flood >= 0) {
            // What the members sent it, looked at before its transport takes
            // it (which it may do first: a share is enough).
            uint8_t datagram[kMaxDatagramSize];
            const ssize_t got = recv(flood, datagram, sizeof datagram, MSG_PEEK | MSG_DONTWAIT);
            DatagramHeader header;
            if (got > 0 && ParseDatagram(datagram, size_t(got), header) == DatagramFault::Ok && header.sender != self &&
                (kept.empty() || kept.back() != std::vector<uint8_t>(datagram, datagram + got))) {
                keep(datagram, size_t(got));
                capturedTheirs++;
            }
        }
        store.Pump();
        showToken();
        for (uint64_t asker : listener.requests)
            store.AcceptSession(asker);
        listener.requests.clear();
        for (const StoreLobbyMembersChange& change : listener.members)
            if (change.changedUser == self && change.change == kStoreMemberRemoved && removedBy == 0) {
                removedBy = change.changedBy;
                std::printf("removed by %llu\n", (unsigned long long)removedBy);
                std::fflush(stdout);
            }
        listener.members.clear();
        const std::string state = store.GetLobbyData(lobby, "state");
        if (!started && (state == "starting" || state == "running") && removedBy == 0) {
            // The slots stand once the start is asked.
            started = true;
            for (int32_t i = 0; i < store.GetLobbyMemberCount(lobby); ++i)
                if (const uint64_t id = store.GetLobbyMemberByIndex(lobby, i); id != self)
                    others.push_back({id, kStartMarkerSlot});
            recent.resize(others.size());
            for (uint8_t slot = 0; slot < kLobbyPlayerSlots; ++slot) {
                const std::string holder = store.GetLobbyData(lobby, ("slot" + std::to_string(slot)).c_str());
                const uint64_t id = std::strtoull(holder.c_str(), nullptr, 10);
                if (id == self)
                    ownSlot = slot;
                for (Member& other : others)
                    if (other.user == id && id != 0)
                        other.slot = slot;
            }
            std::printf("started slot %u\n", ownSlot);
            std::fflush(stdout);
        }
        if (!started)
            continue;
        // The start marker counts once per member; sent again until the others play.
        const auto now = std::chrono::steady_clock::now();
        if (highest == 0 && now >= nextMarker) {
            CActionRecord marker{};
            marker.bytes[0] = kStartMarkerSlot;
            for (const Member& other : others)
                store.SendPacket(other.user, marker.bytes, CActionRecord::kSize, StoreSendType::Reliable, 0);
            markers++;
            nextMarker = now + std::chrono::milliseconds(500);
        }
        uint32_t size = 0;
        while (store.IsPacketAvailable(&size, 0)) {
            uint64_t sender = 0;
            uint32_t got = 0;
            if (size > buffer.size() ||
                !store.ReadPacket(buffer.data(), uint32_t(buffer.size()), &got, &sender, 0))
                break;
            for (uint32_t at = 0; at + CActionRecord::kSize <= got; at += CActionRecord::kSize) {
                CActionRecord record{};
                std::memcpy(record.bytes, buffer.data() + at, CActionRecord::kSize);
                for (const Member& other : others) {
                    if (other.user == sender && record.Slot() == other.slot && (record.Frame() & 1u)) {
                        highest = std::max(highest, record.Frame());
                        lowest = std::min(lowest, record.Frame());
                    }
                }
            }
        }
        if (highest == 0 || mode->mode == Hostility::Silence || removedBy != 0)
            continue;
        // Plays along: a record for every odd frame the others stamped theirs
        // for; none before their first (a frame within the first lead takes
        // none, and one that came would stay unused).
        for (uint32_t frame = std::max(sentUpTo + 1, lowest); frame <= highest; ++frame) {
            if (!(frame & 1u))
                continue;
            for (size_t to = 0; to < others.size(); ++to) {
                const CActionRecord record = ownRecord(to, frame);
                sendRecords(to, record.bytes, CActionRecord::kSize, false);
                recent[to].insert(recent[to].end(), record.bytes, record.bytes + CActionRecord::kSize);
                if (recent[to].size() > kRecentRecords * CActionRecord::kSize)
                    recent[to].erase(recent[to].begin(), recent[to].begin() + CActionRecord::kSize);
            }
            records++;
        }
        sentUpTo = std::max(sentUpTo, highest);
        if (now >= nextBatch) {
            // Only frames still ahead of every member (a lead is 2 at least):
            // one that a member already played would come too late.
            for (size_t to = 0; to < others.size(); ++to) {
                std::vector<uint8_t> batch;
                for (size_t at = 0; at < recent[to].size(); at += CActionRecord::kSize)
                    if (ReadLittleU32(recent[to].data() + at + 8) + 1 >= highest)
                        batch.insert(batch.end(), recent[to].begin() + std::ptrdiff_t(at),
                                     recent[to].begin() + std::ptrdiff_t(at + CActionRecord::kSize));
                if (!batch.empty())
                    sendRecords(to, batch.data(), batch.size(), true);
            }
            nextBatch = now + std::chrono::milliseconds(50);
        }
        if (mode->mode == Hostility::ForgeDeparture && now >= nextForgery && others.size() >= 2) {
            // Each member is told that the other one left, in the words a survivor uses.
            for (size_t to = 0; to < others.size(); ++to) {
                CActionRecord word{};
                word.bytes[0] = kDepartureReportSlot;
                word.bytes[1] = others[(to + 1) % others.size()].slot;
                word.bytes[2] = 1;
                word.bytes[3] = forged % 2 ? kDepartureAgreed : 0;
                word.SetFrame(highest);
                store.SendPacket(others[to].user, word.bytes, CActionRecord::kSize, StoreSendType::Reliable, 0);
            }
            forged++;
            nextForgery = now + std::chrono::milliseconds(250);
        }
        if (mode->mode == Hostility::ForeignRecords && now >= nextForgery) {
            // Never its own slot: those would be its input, not an attack.
            std::vector<uint8_t> foreign = StrangerRecords(forged++);
            for (size_t at = foreign.size(); at >= CActionRecord::kSize; at -= CActionRecord::kSize)
                if (foreign[at - CActionRecord::kSize] == ownSlot)
                    foreign.erase(foreign.begin() + std::ptrdiff_t(at - CActionRecord::kSize),
                                  foreign.begin() + std::ptrdiff_t(at));
            for (const Member& other : others)
                store.SendPacket(other.user, foreign.data(), uint32_t(foreign.size()),
                                 StoreSendType::UnreliableNoDelay, 0);
            nextForgery = now + std::chrono::milliseconds(20);
        }
        if (mode->mode == Hostility::Replay && flood >= 0 && !kept.empty() && now >= nextReplay) {
            nextReplay = now + kReplayPass;
            // Every kept datagram, in turn, to every member: to the one it
            // was sealed for its counter is spent, to another the key is
            // not his, and another member's datagram comes from here.
            for (size_t i = 0; i < kReplayBurst; ++i, ++replayed) {
                const std::vector<uint8_t>& datagram = kept[replayed % kept.size()];
                for (const auto& [to, port] : ports)
                    if (to != self)
                        SendTo(flood, port, datagram.data(), datagram.size());
            }
        }
        if (mode->mode == Hostility::ChatFlood) {
            // To everyone, the longest line a game sends.
            uint8_t line[kLobbyMaxChat];
            std::memset(line, 'w', sizeof line);
            line[0] = 0;
            line[1] = 0;
            line[sizeof line - 1] = 0;
            for (uint32_t i = 0; i < kChatBurst; ++i)
                chatSent += store.SendLobbyChatMessage(lobby, line, int32_t(sizeof line)) ? 1 : 0;
        }
        if (mode->mode == Hostility::Flood && flood >= 0 && floodSent < kFloodChannels * kFloodSequences) {
            uint8_t datagram[kMaxDatagramSize];
            const uint8_t payload[1] = {kAttackByte};
            for (uint32_t i = 0; i < kFloodBurst && floodSent < kFloodChannels * kFloodSequences; ++i, ++floodSent) {
                DatagramHeader header;
                header.kind = DatagramKind::Reliable;
                header.sender = self;
                header.channel = 1 + floodSent % kFloodChannels;
                header.sequence = 1 + floodSent / kFloodChannels;
                header.fragmentIndex = kFloodFragments - 1;
                header.fragmentCount = kFloodFragments;
                header.payloadLength = sizeof payload;
                for (const auto& [to, port] : ports) {
                    // Sealed as his own: a member's flood passes the seal and meets the bounds.
                    const size_t length = WriteDatagram(header, payload, datagram);
                    if (to != self && transport.SealAsSent(to, datagram, length))
                        SendTo(flood, port, datagram, length);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("done mode %s markers %u records %u forged %u flood %u replayed %u of own %u theirs %u "
                "wrongly sealed %u chat %u token %u from %s removed %llu\n",
                mode->name, markers, records, forged, floodSent, replayed, capturedOwn, capturedTheirs, wronglySealed,
                chatSent, tokenSent, foreignAddress.empty() ? "-" : foreignAddress.c_str(),
                (unsigned long long)removedBy);
    if (foreignFd >= 0)
        close(foreignFd);
    std::fflush(stdout);
    store.Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exchange" && argc == 4)
        return Exchange(uint32_t(std::strtoul(argv[2], nullptr, 10)), uint32_t(std::strtoul(argv[3], nullptr, 10)));
    if (mode == "attack" && argc == 3)
        return Attack(uint32_t(std::strtoul(argv[2], nullptr, 10)));
    if (mode == "stranger" && argc == 3)
        return Stranger(uint32_t(std::strtoul(argv[2], nullptr, 10)));
    if (mode == "member" && argc == 5)
        return HostileMember(argv[2], std::strtoull(argv[3], nullptr, 10),
                             uint32_t(std::strtoul(argv[4], nullptr, 10)));
    std::fprintf(stderr, "usage: kelto_udp_peer exchange FRAMES BATCHES | attack COUNT | stranger SECONDS | "
                         "member flood|forge|silence|equivocate|records|replay|wrongkey|chat|along|token\n"
                         "       LOBBY SECONDS\n");
    return 2;
}
