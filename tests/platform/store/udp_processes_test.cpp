// Label: threads (the transport's receiving thread, in real processes); ThreadSanitizer runs these tests.
// Real processes on the local store's transport: two players exchange runs of
// records both ways under a rough link set by the environment, and a third
// process sends damaged and forged datagrams at both.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/piped_process.h"
#include "tests/support/temp_dir.h"

namespace {

// One player's closing counts, in the order its "figures" line prints them.
struct Figures {
    unsigned batches = 0, unreliable = 0;
    unsigned long long lost = 0, duplicated = 0, retransmitted = 0, strangers = 0, damaged = 0;
    int requests = 0;
};

// True only when all eight numbers were converted. sscanf stops at the first mismatch, so after a
// failure the later fields keep their zeros.
bool ReadFigures(const std::string& line, Figures& f) {
    return std::sscanf(line.c_str(),
                       "figures batches %u unreliable %u lost %llu duplicated %llu retransmitted %llu strangers %llu "
                       "damaged %llu requests %d",
                       &f.batches, &f.unreliable, &f.lost, &f.duplicated, &f.retransmitted, &f.strangers, &f.damaged,
                       &f.requests) == 8;
}

// The processes are led step by step over their pipes: each reports its port, learns its peers,
// and the players get their key; then come "go", "done" and "quit", and at the end the figures, a
// verdict and the exit code.
TEST(UdpProcesses, TwoPlayersExchangeRecordsUnderARoughLinkAndAThirdProcessIsNeverHeard) {
    constexpr unsigned kFrames = 600;
    constexpr unsigned kBatches = 40;
    // Declared before the processes, so it is destroyed after them.
    TempDir home;
    // Both players share one data directory and differ in profile, seed and error file. The
    // impairment reaches them through the environment alone.
    auto player = [&](const char* name, const char* seed) {
        return std::make_unique<PipedProcess>(
            std::vector<std::string>{KELTO_UDP_PEER_BINARY, "exchange", std::to_string(kFrames), std::to_string(kBatches)},
            std::map<std::string, std::string>{{"XDG_DATA_HOME", home.path()},
                                               {"KELTO_STORE_PROFILE", name},
                                               {"KELTO_NET_IMPAIR", "loss=20,delay=150,jitter=10,dup=5,reorder=10"},
                                               {"KELTO_NET_IMPAIR_SEED", seed}},
            home / (std::string(name) + ".err"));
    };
    auto a = player("ann", "7");
    auto b = player("bo", "8");
    PipedProcess attacker({KELTO_UDP_PEER_BINARY, "attack", "300"}, {}, home / "attacker.err");
    ASSERT_TRUE(a->Started() && b->Started() && attacker.Started());

    unsigned portA = 0, portB = 0, portC = 0;
    unsigned long long userA = 0, userB = 0, none = 0;
    std::string line;
    ASSERT_TRUE(a->WaitFor("port", line, 30));
    ASSERT_EQ(std::sscanf(line.c_str(), "port %u user %llu", &portA, &userA), 2) << line;
    ASSERT_TRUE(b->WaitFor("port", line, 30));
    ASSERT_EQ(std::sscanf(line.c_str(), "port %u user %llu", &portB, &userB), 2) << line;
    ASSERT_TRUE(attacker.WaitFor("port", line, 30));
    ASSERT_EQ(std::sscanf(line.c_str(), "port %u user %llu", &portC, &none), 2) << line;
    // With equal ids, the peer and key lines below would name each player to itself.
    ASSERT_NE(userA, userB);

    // Each player is told the other's id and port, so peerB goes to a and peerA to b.
    const std::string peerA = "peer " + std::to_string(userA) + " " + std::to_string(portA);
    const std::string peerB = "peer " + std::to_string(userB) + " " + std::to_string(portB);
    a->Send(peerB);
    b->Send(peerA);
    // The key of their link, as the service would hand it to two members; the attacker has none.
    const std::string key = "5ea1ed0f00d5ea1ed0f00d5ea1ed0f00d5ea1ed0f00d5ea1ed0f00d5ea1ed0f0";
    a->Send("key " + std::to_string(userB) + " " + key);
    b->Send("key " + std::to_string(userA) + " " + key);
    // The third process learns both ids and ports, enough to reach the players in either one's
    // name.
    attacker.Send(peerA);
    attacker.Send(peerB);
    // "go" waits until peers and keys have been sent to everyone, so no exchange starts half
    // configured.
    for (PipedProcess* p : {a.get(), b.get(), &attacker})
        p->Send("go");
    // Nobody is told to quit until all three are done; a player must stay up while the other may
    // still need its answers.
    for (PipedProcess* p : {a.get(), b.get(), &attacker})
        ASSERT_TRUE(p->WaitFor("done", line, 120)) << "a process did not finish";
    for (PipedProcess* p : {a.get(), b.get(), &attacker})
        p->Send("quit");

    for (PipedProcess* p : {a.get(), b.get()}) {
        Figures f;
        ASSERT_TRUE(p->WaitFor("figures", line, 60));
        ASSERT_TRUE(ReadFigures(line, f)) << line;
        std::string verdict;
        // The verdict is the line right after the figures, so it is read directly and not searched
        // for.
        ASSERT_TRUE(p->ReadLine(verdict, 30));
        EXPECT_EQ(verdict, "ok");
        EXPECT_EQ(p->Wait(30), 0);
        EXPECT_EQ(f.batches, kBatches) << line;
        EXPECT_GT(f.unreliable, 0u);
        // 600 * 105 / 100 is 630, five percent above the frame count, in step with dup=5 in the
        // impairment.
        EXPECT_LT(f.unreliable, kFrames * 105 / 100) << "duplicates of unreliable records only";
        EXPECT_GT(f.lost, 0u) << "the environment's impairment applies";
        EXPECT_GT(f.duplicated, 0u);
        EXPECT_GT(f.retransmitted, 0u);
        EXPECT_GT(f.strangers, 0u) << "forged ids are counted";
        EXPECT_GT(f.damaged, 0u) << "damaged datagrams are counted";
        // Strangers were counted above, yet none of them led to a session request.
        EXPECT_EQ(f.requests, 0);
    }
    EXPECT_EQ(attacker.Wait(30), 0);
}

// Settings for one run, and the two texts that must both turn up in its error output.
struct BadImpairment {
    const char* impair;
    const char* to;
    const char* seed;
    const char* reported[2];
};

// GoogleTest finds this by its name and uses it to print the parameter of a failing case.
void PrintTo(const BadImpairment& bad, std::ostream* out) { *out << bad.impair << " to '" << bad.to << "'"; }

class UdpProcessesBadSetting : public ::testing::TestWithParam<BadImpairment> {};

// The process must come up and report its port in spite of the bad setting. It then ends with 1
// for want of a peer, and its error file is searched for the reports.
TEST_P(UdpProcessesBadSetting, IsReportedAndIgnored) {
    const BadImpairment& bad = GetParam();
    TempDir home;
    {
        std::map<std::string, std::string> environment = {{"XDG_DATA_HOME", home.path()},
                                                          {"KELTO_STORE_PROFILE", "solo"},
                                                          {"KELTO_NET_IMPAIR", bad.impair},
                                                          {"KELTO_NET_IMPAIR_SEED", bad.seed}};
        // The variable is left out altogether when the case gives no target.
        if (*bad.to)
            environment["KELTO_NET_IMPAIR_TO"] = bad.to;
        // The inner block ends the process object before its error file is opened.
        PipedProcess p({KELTO_UDP_PEER_BINARY, "exchange", "1", "1"}, environment, home / "solo.err");
        std::string line;
        ASSERT_TRUE(p.WaitFor("port", line, 30));
        p.Send("go");
        EXPECT_EQ(p.Wait(30), 1) << "no peer was given";
    }
    std::FILE* file = std::fopen((home / "solo.err").c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[4096] = {};
    // At most 4095 bytes are read, and the string takes the length really got.
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    const std::string errors(text, got);
    for (const char* reported : bad.reported)
        EXPECT_NE(errors.find(reported), std::string::npos) << errors;
}

// The first case breaks two settings at once and expects a report on each. In the second the loss
// is valid but the target is not, and the loss must then apply to no link instead of to all of
// them.
INSTANTIATE_TEST_SUITE_P(
    Settings, UdpProcessesBadSetting,
    ::testing::Values(BadImpairment{"loss=200", "", "x",
                                    {"KELTO_NET_IMPAIR ignored: loss above 100", "KELTO_NET_IMPAIR_SEED ignored"}},
                      BadImpairment{"loss=20", "0", "1",
                                    {"KELTO_NET_IMPAIR_TO ignored: not a user id", "no link is impaired"}}));

}  // namespace
