// The lobby service without sockets, 4,096 users in 4,096 lobbies of eight
// (each user owns one and is a member of the seven before it):
//   spread: each pass one member of every lobby toggles "ready", then the
//       pass ends and every queue is emptied; microseconds of the thread's CPU and
//       bytes sent per change.
//   burst: one member toggles "ready" 2,000 times in one pass; the same figures.
// Then the heap held per idle connection, connected only and logged on.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/thread_clock.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_keys.h"

namespace {

constexpr uint64_t kUsers = 4096;

struct Served {
    LobbyService service{[](const std::string&) {}};
    std::vector<int32_t> clients;  // by user - 1
    std::vector<uint64_t> lobbies;
    int64_t now = 0;
    uint32_t writes = 0;

    void Send(uint64_t user, const LobbyMessage& message) {
        std::vector<uint8_t> bytes;
        WriteLobbyMessage(message, bytes);
        service.Receive(clients[user - 1], bytes.data(), bytes.size());
    }
    // Ends a pass and empties every queue, as the sockets would; the bytes sent.
    size_t Pass() {
        service.Pump(now);
        size_t sent = 0;
        for (int32_t client : clients) {
            const size_t size = service.Outgoing(client)->size();
            sent += size;
            service.Sent(client, size);
        }
        return sent;
    }
    void LogOn(uint64_t user) {
        clients.push_back(service.Connect(uint32_t(0x0A000000u + user)));
        LobbyMessage hello;
        hello.kind = LobbyKind::Hello;
        hello.user = user;
        hello.session = 1;
        hello.port = 40000;
        hello.name = "u" + std::to_string(user);
        Send(user, hello);
        // The challenge is the only answer so far: read it and sign it.
        const int32_t client = clients[user - 1];
        const std::vector<uint8_t>& out = *service.Outgoing(client);
        LobbyStreamReader reader;
        reader.Feed(out.data(), out.size());
        LobbyMessage challenge;
        LobbyFault fault;
        reader.Next(challenge, fault);
        service.Sent(client, out.size());
        Send(user, TestLobbyProof(TestLobbyKey(user), challenge, user, hello.session));
    }
    void Toggle(uint64_t user, uint64_t lobby, bool ready) {
        LobbyMessage write;
        write.kind = LobbyKind::LobbyWrite;
        write.write = ++writes;
        write.lobby = lobby;
        write.what = uint8_t(LobbyWriteKind::MemberData);
        write.key = "ready";
        write.value = ready ? "1" : "0";
        Send(user, write);
    }
};

double Seconds(ThreadClock::time_point since) {
    return std::chrono::duration<double>(ThreadClock::now() - since).count();
}

}  // namespace

int main() {
    Served s;
    for (uint64_t user = 1; user <= kUsers; ++user)
        s.LogOn(user);
    // Each owner's lobby id is read from its answer.
    LobbyMessage create;
    create.kind = LobbyKind::CreateLobby;
    create.what = uint8_t(StoreLobbyType::Public);
    create.number = 8;
    s.lobbies.assign(kUsers, 0);
    for (uint64_t user = 1; user <= kUsers; ++user) {
        create.call = user;
        s.Send(user, create);
        s.service.Pump(s.now);
        const std::vector<uint8_t>& out = *s.service.Outgoing(s.clients[user - 1]);
        LobbyStreamReader reader;
        reader.Feed(out.data(), out.size());
        LobbyMessage message;
        LobbyFault fault;
        size_t taken = 0;
        while (taken < out.size()) {
            taken += reader.Feed(out.data() + taken, out.size() - taken);
            while (reader.Next(message, fault) == LobbyStreamReader::Step::Message)
                if (message.kind == LobbyKind::CallResult)
                    s.lobbies[user - 1] = message.lobby;
        }
        s.service.Sent(s.clients[user - 1], out.size());
    }
    LobbyMessage join;
    join.kind = LobbyKind::JoinLobby;
    for (uint64_t owner = 1; owner <= kUsers; ++owner)
        for (uint64_t step = 1; step < 8; ++step) {
            join.lobby = s.lobbies[owner - 1];
            s.Send((owner + kUsers - step - 1) % kUsers + 1, join);
        }
    s.Pass();
    size_t full = 0;
    for (uint64_t lobby : s.lobbies)
        full += s.service.Lobbies().Find(lobby) && s.service.Lobbies().Find(lobby)->members.size() == 8 ? 1 : 0;
    std::printf("lobbies %zu, of eight members %zu, connections %zu\n", s.service.Lobbies().LobbyCount(), full,
                s.service.ClientCount());

    const int passes = BenchSize(20, 2);
    size_t bytes = 0;
    auto start = ThreadClock::now();
    for (int pass = 0; pass < passes; ++pass) {
        s.now += 1000;
        for (uint64_t owner = 1; owner <= kUsers; ++owner) {
            const uint64_t member = (owner + kUsers - uint64_t(pass % 8) - 1) % kUsers + 1;
            s.Toggle(member, s.lobbies[owner - 1], pass % 2 == 0);
        }
        bytes += s.Pass();
    }
    const double spreadChanges = double(passes) * double(kUsers);
    std::printf("spread: %.2f us and %.0f bytes sent per change (%d passes of %llu changes)\n",
                Seconds(start) * 1e6 / spreadChanges, double(bytes) / spreadChanges, passes,
                (unsigned long long)kUsers);

    const int bursts = BenchSize(20, 2);
    bytes = 0;
    start = ThreadClock::now();
    for (int burst = 0; burst < bursts; ++burst) {
        s.now += 1000;
        for (int toggle = 0; toggle < 2000; ++toggle)
            s.Toggle(1, s.lobbies[0], toggle % 2 == 0);
        bytes += s.Pass();
    }
    const double burstChanges = double(bursts) * 2000.0;
    std::printf("burst: %.2f us and %.0f bytes sent per change (%d passes of 2000 changes by one member)\n",
                Seconds(start) * 1e6 / burstChanges, double(bytes) / burstChanges, bursts);

    // Memory of idle connections: a service of its own, measured by the heap in use.
    const int idle = BenchSize(4096, 256);
    for (bool greeted : {false, true}) {
        Served fresh;
        const size_t before = mallinfo2().uordblks;
        for (int i = 1; i <= idle; ++i) {
            if (greeted)
                fresh.LogOn(uint64_t(i));
            else
                fresh.clients.push_back(fresh.service.Connect(uint32_t(0x0A000000u + uint32_t(i))));
        }
        fresh.Pass();
        const size_t after = mallinfo2().uordblks;
        std::printf("idle %s: %.0f bytes of heap per connection (%d connections)\n",
                    greeted ? "logged on" : "connected", double(after - before) / idle, idle);
    }
    return 0;
}
