// Sealing on one core, per datagram (items per second are datagrams per
// second; arg: payload bytes):
//   WriteAndRead: writing a datagram and reading its header back, unsealed.
//   SealAndOpen: the same with the seal written and checked, as every
//       datagram between two players is; its ratios to WriteAndRead and to
//       one datagram of BareUdpLoop are printed.
// The local store's packet transport between two transports on loopback,
// 1000 12-byte records per iteration, every datagram sealed:
//   BareUdpLoop: a plain UDP socket pair in one thread, one datagram per
//       record sent and received: the reference.
//   Unreliable: one unreliable packet per record, read from the channel.
//   ReliableBatches: batches of 100 records (one datagram each), acknowledged.
//   ReliableLargeBatch: one batch of 1000 records, in 10 fragments.
//   LockstepFrameOfEight: eight transports, each sending one record to each
//       of the seven others and reading the seven it gets, per frame; counts
//       frames per second and the transport threads' CPU per frame
//       (thread_us_per_frame).
// Each run counts records per second and the transport threads' CPU per 1000
// records (thread_us_per_1000); the process CPU (callers and threads) is
// printed after the runs as a ratio of the bare loop's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tests/support/udp_peers.h"

namespace {

constexpr int kRecords = 1000;
constexpr size_t kRecord = 12;

// One datagram from user 1 to user 2 written and read back; sealed and opened when sealed.
void Datagrams(benchmark::State& state, bool sealed) {
    const std::vector<uint8_t> payload(size_t(state.range(0)), 7);
    LinkKey key{};
    if (!MakeLinkKey(key)) {
        state.SkipWithError("no random source");
        return;
    }
    DatagramHeader header;
    header.sender = 1;
    header.payloadLength = uint16_t(payload.size());
    uint8_t datagram[kMaxDatagramSize];
    uint64_t counter = 0;
    int64_t refused = 0;
    for (auto _ : state) {
        const size_t size = WriteDatagram(header, payload.data(), datagram);
        if (sealed)
            SealDatagram(key, 1, counter++, true, datagram, size);
        DatagramHeader read;
        refused += ParseDatagram(datagram, size, read) != DatagramFault::Ok ||
                   (sealed && !OpenDatagram(key, true, datagram, size));
        benchmark::DoNotOptimize(datagram);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["refused"] = double(refused);
}
void WriteAndRead(benchmark::State& state) { Datagrams(state, false); }
void SealAndOpen(benchmark::State& state) { Datagrams(state, true); }
BENCHMARK(WriteAndRead)->Arg(12)->Arg(int64_t(kMaxFragmentPayload));
BENCHMARK(SealAndOpen)->Arg(12)->Arg(int64_t(kMaxFragmentPayload));

void BareUdpLoop(benchmark::State& state) {
    int fds[2];
    sockaddr_in addresses[2] = {};
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_DGRAM, 0);
        addresses[i].sin_family = AF_INET;
        addresses[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addresses[i];
        if (fds[i] < 0 || bind(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), sizeof addresses[i]) != 0 ||
            getsockname(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), &length) != 0) {
            state.SkipWithError("no socket");
            return;
        }
    }
    uint8_t record[kRecord] = {1};
    uint8_t buffer[64];
    for (auto _ : state) {
        int received = 0;
        for (int sent = 0; sent < kRecords; sent += 100) {
            for (int i = 0; i < 100; ++i)
                sendto(fds[0], record, sizeof record, 0, reinterpret_cast<sockaddr*>(&addresses[1]),
                       sizeof addresses[1]);
            while (received < sent + 100) {
                pollfd in{fds[1], POLLIN, 0};
                if (poll(&in, 1, 1000) <= 0)
                    break;
                while (recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0)
                    received++;
            }
        }
        benchmark::DoNotOptimize(received);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BareUdpLoop)->MeasureProcessCPUTime()->UseRealTime();

// Sends kRecords records from a to b as packets of recordsPerPacket and reads them.
void Transport(benchmark::State& state, StoreSendType type, int recordsPerPacket) {
    auto users = OpenUdpUsers({1, 2});
    if (users.size() != 2) {
        state.SkipWithError("no socket");
        return;
    }
    UdpTransport& a = *users[0]->transport;
    UdpTransport& b = *users[1]->transport;
    b.Accept(1);
    std::vector<uint8_t> packet(size_t(recordsPerPacket) * kRecord, 7);
    std::vector<uint8_t> buffer(kMaxReliablePacket);
    const int64_t threadsBefore = a.ThreadCpuNanoseconds() + b.ThreadCpuNanoseconds();
    int64_t lostRecords = 0;
    for (auto _ : state) {
        int received = 0;
        for (int sent = 0; sent < kRecords;) {
            // In steps of at most 100 records, as a game sends them, so no socket buffer overflows.
            const int step = std::min(kRecords - sent, std::max(100, recordsPerPacket));
            for (int i = 0; i < step; i += recordsPerPacket)
                a.Send(2, packet.data(), uint32_t(packet.size()), type, 0);
            sent += step;
            WaitUntil(
                [&] {
                    uint32_t size = 0;
                    uint32_t got = 0;
                    uint64_t sender = 0;
                    while (b.IsAvailable(&size, 0) && b.Read(buffer.data(), uint32_t(buffer.size()), &got, &sender, 0))
                        received += int(got / kRecord);
                    return received >= sent;
                },
                1.0);
        }
        lostRecords += kRecords - received;
    }
    const int64_t threads = a.ThreadCpuNanoseconds() + b.ThreadCpuNanoseconds() - threadsBefore;
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["thread_us_per_1000"] = double(threads) / 1000.0 / double(state.iterations());
    state.counters["lost_records"] = double(lostRecords);
}

void Unreliable(benchmark::State& state) { Transport(state, StoreSendType::UnreliableNoDelay, 1); }
void ReliableBatches(benchmark::State& state) { Transport(state, StoreSendType::Reliable, 100); }
void ReliableLargeBatch(benchmark::State& state) { Transport(state, StoreSendType::Reliable, kRecords); }
BENCHMARK(Unreliable)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ReliableBatches)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ReliableLargeBatch)->MeasureProcessCPUTime()->UseRealTime();

void LockstepFrameOfEight(benchmark::State& state) {
    constexpr int kPlayers = 8;
    std::vector<uint64_t> ids;
    for (int i = 0; i < kPlayers; ++i)
        ids.push_back(uint64_t(i + 1));
    auto users = OpenUdpUsers(ids);
    if (users.size() != size_t(kPlayers)) {
        state.SkipWithError("no socket");
        return;
    }
    for (auto& user : users)
        for (uint64_t id : ids)
            if (id != user->transport->LocalUser())
                user->transport->Accept(id);
    int64_t threadsBefore = 0;
    for (auto& user : users)
        threadsBefore += user->transport->ThreadCpuNanoseconds();
    uint8_t record[kRecord] = {};
    uint8_t buffer[64];
    uint32_t frame = 0;
    int64_t lostFrames = 0;
    for (auto _ : state) {
        frame++;
        std::memcpy(record + 8, &frame, 4);
        for (auto& user : users)
            for (uint64_t id : ids)
                if (id != user->transport->LocalUser())
                    user->transport->Send(id, record, kRecord, StoreSendType::UnreliableNoDelay, 0);
        int received = 0;
        const bool whole = WaitUntil(
            [&] {
                for (auto& user : users) {
                    uint32_t got = 0;
                    uint64_t sender = 0;
                    while (user->transport->Read(buffer, sizeof buffer, &got, &sender, 0))
                        received++;
                }
                return received >= kPlayers * (kPlayers - 1);
            },
            1.0);
        lostFrames += whole ? 0 : 1;
    }
    int64_t threads = -threadsBefore;
    for (auto& user : users)
        threads += user->transport->ThreadCpuNanoseconds();
    state.SetItemsProcessed(state.iterations());
    state.counters["thread_us_per_frame"] = double(threads) / 1000.0 / double(state.iterations());
    state.counters["lost_frames"] = double(lostFrames);
}
BENCHMARK(LockstepFrameOfEight)->MeasureProcessCPUTime()->UseRealTime();

void PrintRatios(const RatioReporter& reporter) {
    // A bare loop's iteration is kRecords datagrams sent and received.
    std::printf("\nCPU per datagram sealed and opened, as a ratio of writing and reading it unsealed, and of "
                "sending and receiving a bare UDP datagram:\n");
    for (const char* size : {"12", "1200"}) {
        double unsealed = 0, bare = 0;
        const std::string run = std::string("SealAndOpen/") + size;
        if (reporter.Ratio(run, std::string("WriteAndRead/") + size, unsealed) &&
            reporter.Ratio(run, "BareUdpLoop/process_time/real_time", bare))
            std::printf("  %4s payload bytes %8.2f %6.3f\n", size, unsealed, bare * kRecords);
    }
    std::printf("\nprocess CPU per 1000 records, as a ratio of the bare UDP loop:\n");
    for (const char* name : {"Unreliable", "ReliableBatches", "ReliableLargeBatch"}) {
        double ratio = 0;
        const std::string run = std::string(name) + "/process_time/real_time";
        if (reporter.Ratio(run, "BareUdpLoop/process_time/real_time", ratio))
            std::printf("  %-20s %6.2f\n", name, ratio);
    }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithRatios(argc, argv, PrintRatios); }
