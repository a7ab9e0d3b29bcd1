// Multiplayer games between real game processes, in real time: for each case
// a lobby service of its own, 2 to 8 headless `kelto` processes with input
// from a seed per player, a network impaired as the case says, and events
// from outside (a pause, a kill). Every process's hash log must agree with
// every other's frame by frame to the level's end. A failed case keeps its
// processes' files and names the first frame and object where two parted.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/game_processes.h"
#include "tests/support/hash_log_diff.h"
#include "tests/support/lobby_keys.h"
#include "tests/support/workshop_items.h"

namespace {

// The level's time limit: a few hundred frames of play.
constexpr int32_t kGameSeconds = 6;
// Long enough to gather, kill and come back.
constexpr int32_t kLongGameSeconds = 30;
// Two bounds, so that a loaded machine's slow start-up (loading, under the
// sanitizers) is not taken for a stall of the game, and a stall is not
// hidden by the start-up's allowance: every process ends within
// kStartSeconds + PlaySeconds of the case's start, and within PlaySeconds of
// its first frame of play (a departure's wait of 600 frames and the level's
// end fit in the slack). A loaded machine plays the frames slower than real
// time, the more so the more processes share it (eight sanitized games on a
// busy machine have played at a sixth of real time), never faster.
constexpr double kStartSeconds = 120;
constexpr double kPlaySlackSeconds = 30;
double PlaySeconds(int32_t players, int32_t seconds) { return (2 + players) * seconds + kPlaySlackSeconds; }
// Passes of the game loop, the lobby's included: beyond the case's bound.
constexpr const char* kProcessFrameBound = "20000";
// When the events from outside strike: frames of play of the process they strike.
constexpr size_t kEventFrame = 150;
constexpr double kPauseSeconds = 2;
constexpr long long kStartSpreadMs = 1000;
// The players' steering: frames of play to gather in one corner, then the
// shortest and longest legs of each dart out of it and charge back in.
constexpr int32_t kGatherFrames = 960;
constexpr int32_t kOutLeg[2] = {15, 35};
constexpr int32_t kBackLeg[2] = {45, 80};

// Silent: the last process is stopped until the others dropped it for its
// silence, then let go; the lobby's owner has removed it meanwhile.
enum class Event : uint8_t { None, Pause, Kill, KillTwo, Stranger, Hostile, Silent };
// The stranger stops when the game is over; this only bounds it.
constexpr int32_t kStrangerSeconds = 120;
// The hostile member stops when the game is over; this only bounds it.
constexpr int32_t kHostileSeconds = 300;
// The stranger's game is judged against the same game without him, played
// beside it at the same time so that both feel the same load: a clean game
// stalls while its peers start (up to a second apart) and when the loaded
// machine holds a peer back, the more so the more it is loaded. The margin
// for timing noise: twice the clean game's most stalled process, and a
// second of passes (side by side on a loaded machine, 61 against 21 seen).
constexpr size_t kStallNoisePasses = 60;
size_t StallBound(size_t cleanStalls) { return 2 * cleanStalls + kStallNoisePasses; }
// What a hostile member may make an honest game hold beyond its peak at
// its first frame: the transport's bounds per peer and a margin for play.
// A flood held whole would be about a gigabyte. The address sanitizer keeps
// freed blocks in quarantine (256 MiB) before it reuses them.
#if defined(__SANITIZE_ADDRESS__)
#define KELTO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELTO_ADDRESS_SANITIZER 1
#endif
#endif
constexpr long long kOptimisedGrowthKiB = 64 * 1024;
#if defined(KELTO_ADDRESS_SANITIZER)
constexpr long long kHostileGrowthKiB = kOptimisedGrowthKiB + 256 * 1024;
#else
constexpr long long kHostileGrowthKiB = kOptimisedGrowthKiB;
#endif

// What the service may spend of a core while a hostile member and his
// accomplice do their worst beside a game.
constexpr double kServiceCoreShare = 0.5;
// A game that logs on while the attack is at its height is in within this.
constexpr double kLogOnSeconds = 1;
// Connections the slow page client keeps open at once.
constexpr size_t kSlowPageClients = 40;

// The accomplices' users, outside every profile's range of ids.
constexpr uint64_t kSpammerUser = 7700001;
constexpr uint64_t kNewcomerUser = 7700002;
constexpr uint64_t kFirstCrowdUser = 7710000;

// The processor time a running process has used, seconds; -1 once it has ended.
double ProcessCpuSeconds(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t named = stat.rfind(')');
    if (named == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(named + 1));
    std::string field;
    long long user = -1, system = -1;
    // Past the name: the state is the 3rd field, user and system time the 14th and 15th.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            user = std::stoll(field);
        if (index == 15)
            system = std::stoll(field);
    }
    return user < 0 || system < 0 ? -1 : double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The peak resident memory of a running process, KiB; -1 once it has ended.
long long PeakResidentKiB(pid_t pid) {
    static const std::regex peak(R"(VmHWM:\s+(\d+) kB)");
    const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
    std::smatch match;
    return std::regex_search(status, match, peak) ? std::stoll(match[1]) : -1;
}

struct Scenario {
    const char* name;
    int32_t players;
    const char* impair = "";  // KELTO_NET_IMPAIR of every process
    Event event = Event::None;
    bool oneLink = false;     // the impairment only between processes 1 and 2, both ways
    int32_t seconds = kGameSeconds;  // the level's time limit
    // Process 2 runs another build's program (KELTO_OTHER_BUILD_KELTO: the
    // optimised game build beside this Debug one), as peers of a real game
    // may have built theirs differently.
    bool otherBuild = false;
    // Event::Hostile: the last player is the harness's peer program, a
    // member of the lobby that plays along as the mode says (kelto_udp_peer
    // member MODE), and what the honest players' game must come to.
    const char* hostile = "";
    enum class Outcome : uint8_t { PlaysOn, Dropped, OutOfSync } outcome = Outcome::PlaysOn;
    // Event::Hostile: what clients of the harness's own do to the service
    // meanwhile, as fast as it answers: "" nothing; "invite" invitations to
    // both honest players from a lobby of one's own; "register" new users
    // from this machine; "hold" as many users logged on from this machine as
    // it takes connections from one address, held to the end; "churn" joins
    // of the game's lobby, each followed by a leave; "page" connections to
    // the Workshop page that send their request a byte at a time.
    const char* outside = "";
    // Event::Hostile: the honest process killed once it has played
    // kEventFrame frames; -1 none. The hostile member sends no word on his
    // departure: the survivors must not wait for it beyond their bound.
    int32_t killedHonest = -1;
    // Event::Hostile: the honest players run the other build's program (see
    // otherBuild), held to the bound of a player's game, without the sanitizer's quarantine.
    bool honestOtherBuild = false;
};

// The other build's program for a case that mixes builds; null when not given.
const char* OtherBuildProgram() {
    const char* path = std::getenv("KELTO_OTHER_BUILD_KELTO");
    return path && *path ? path : nullptr;
}

long long WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Test names carry the case's name; this keeps ctest's listing short.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

std::string ProfileName(int32_t index) { return "p" + std::to_string(index + 1); }

// Recorded input from a seed that makes the players meet and fight, blind
// as a script is: where a unit starts, and comes back after a loss, is a
// spawn point drawn from the gameplay generator. Every player first holds
// down and left, so that each unit slides along the walls and pillars it
// meets into the arena's lower left corner; the farthest start reaches it
// in about kGatherFrames. There the players fight as players do, never
// standing still (a unit that stands still lets its swarm fall idle, and an
// idle drone touches walls only): each darts out of the crowd (up and
// right) and charges back into it (down and left) with a dash, in legs of
// its own lengths. Shot and dash are pressed and let go on odd and even
// frames of play alike all along.
std::string SeededInput(uint64_t seed, int32_t frames) {
    enum : size_t { kUp, kDown, kLeft, kRight, kShoot, kDash, kKeys };
    constexpr int32_t kCodes[kKeys] = {200, 208, 203, 205, 56, 29};
    std::mt19937_64 draw(seed);
    const auto between = [&](int32_t low, int32_t high) { return low + int32_t(draw() % uint64_t(high - low + 1)); };
    std::vector<std::array<bool, kKeys>> held(size_t(std::max(frames, 1)));
    const auto hold = [&](size_t key, int32_t from, int32_t to) {
        for (int32_t frame = std::max(from, 1); frame < std::min(to, frames); ++frame)
            held[size_t(frame)][key] = true;
    };
    hold(kLeft, 1, kGatherFrames);
    hold(kDown, 1, kGatherFrames);
    for (int32_t frame = 1 + between(0, 3); frame < kGatherFrames; frame += between(1, 12)) {
        const int32_t length = between(1, 12);
        hold(kDash, frame, std::min(frame + length, kGatherFrames));
        frame += length;
    }
    for (int32_t frame = kGatherFrames; frame < frames;) {
        const int32_t out = between(kOutLeg[0], kOutLeg[1]), back = between(kBackLeg[0], kBackLeg[1]);
        hold(kUp, frame, frame + out);
        hold(kRight, frame, frame + out);
        frame += out;
        hold(kDown, frame, frame + back);
        hold(kLeft, frame, frame + back);
        hold(kDash, frame, frame + between(1, 6));
        frame += back;
    }
    for (int32_t frame = 1 + between(0, 3); frame < frames; frame += between(1, 12)) {
        const int32_t length = between(1, 12);
        hold(kShoot, frame, frame + length);
        frame += length;
    }
    std::string text = "kelto-input 1 play\n";
    for (size_t frame = 1; frame < held.size(); ++frame)
        for (size_t key = 0; key < kKeys; ++key)
            if (held[frame][key] != held[frame - 1][key])
                text += std::to_string(frame) + " key " + std::to_string(kCodes[key]) +
                        (held[frame][key] ? " down\n" : " up\n");
    return text;
}

// The frame at which a game's level was over, as its log tells it; -1 when it was not.
long long LevelOverFrame(const std::string& log) {
    static const std::regex over(R"(the level is over at frame (\d+))");
    std::smatch match;
    return std::regex_search(log, match, over) ? std::stoll(match[1]) : -1;
}

// The frame lines up to frame last: past the level's end each process leaves on its own.
std::vector<std::string> UpToFrame(std::vector<std::string> lines, long long last) {
    while (!lines.empty() && std::stoll(lines.back()) > last)
        lines.pop_back();
    return lines;
}

// How often the multiplayer-only rules ran, as the game's log tells at the level's end.
struct RuleCounts {
    long long frags = -1, unitDrone = -1, droneDrone = -1, respawns = -1, respawnChoices = -1, syncChecks = -1;

    bool operator==(const RuleCounts&) const = default;
};

void PrintTo(const RuleCounts& counts, std::ostream* out) {
    *out << "frags " << counts.frags << ", unit-drone " << counts.unitDrone << ", drone-drone " << counts.droneDrone
         << ", respawns " << counts.respawns << ", respawn choices " << counts.respawnChoices << ", sync checks "
         << counts.syncChecks;
}

RuleCounts ReadRuleCounts(const std::string& log) {
    static const std::regex counts(R"(the level is over at frame \d+ \(frags (\d+), unit-drone contacts (\d+), )"
                                   R"(drone-drone contacts (\d+), respawns (\d+), respawn choices (\d+), )"
                                   R"(sync checks (\d+)\))");
    std::smatch match;
    RuleCounts read;
    if (std::regex_search(log, match, counts)) {
        read.frags = std::stoll(match[1]);
        read.unitDrone = std::stoll(match[2]);
        read.droneDrone = std::stoll(match[3]);
        read.respawns = std::stoll(match[4]);
        read.respawnChoices = std::stoll(match[5]);
        read.syncChecks = std::stoll(match[6]);
    }
    return read;
}

// Datagrams from strangers the process refused, as it tells at its end; 0 when it tells none.
long long StrangersRefused(const std::string& errors) {
    static const std::regex refused(R"(datagrams refused: strangers (\d+))");
    std::smatch match;
    return std::regex_search(errors, match, refused) ? std::stoll(match[1]) : 0;
}

// What the process's impairment did, as it tells at its end; all -1 when it
// was not impaired (a figure it does not tell stays -1).
struct ImpairmentFigures {
    long long lost = -1, duplicated = -1, reordered = -1;
};

ImpairmentFigures ReadImpairment(const std::string& errors) {
    static const std::regex line(R"(impaired datagrams: sent \d+ lost (\d+)[^\n]*)");
    std::smatch match;
    ImpairmentFigures read;
    if (!std::regex_search(errors, match, line))
        return read;
    read.lost = std::stoll(match[1]);
    const std::string told = match[0];
    const auto figure = [&](const char* word) {
        std::smatch number;
        return std::regex_search(told, number, std::regex(std::string(" ") + word + R"( (\d+))"))
                   ? std::stoll(number[1])
                   : -1LL;
    };
    read.duplicated = figure("duplicated");
    read.reordered = figure("reordered");
    return read;
}

size_t CountLines(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

struct ProcessLogs {
    std::string name;
    std::string hash;    // KELTO_HASH_LOG
    std::string detail;  // KELTO_HASH_DETAIL_LOG
};

// Where other's hash log parts from reference's up to the level's last frame
// (as far as other's goes, for a process that was killed: prefix); "" when
// they agree. Names the first differing frame and, from the detail logs, object.
std::string WhereLogsPart(const ProcessLogs& reference, const ProcessLogs& other, long long endFrame, bool prefix) {
    std::vector<std::string> mine = UpToFrame(RanFrameLines(other.hash), endFrame);
    std::vector<std::string> theirs = UpToFrame(RanFrameLines(reference.hash), endFrame);
    if (prefix && mine.size() <= theirs.size())
        theirs.resize(mine.size());
    if (mine == theirs)
        return "";
    const std::string where = DescribeRunDifference(reference.hash, other.hash, reference.detail, other.detail);
    return other.name + " against " + reference.name + ": " +
           (where.empty() ? "the logs have " + std::to_string(theirs.size()) + " and " + std::to_string(mine.size()) +
                                " frames"
                          : where);
}

// Two planted logs of the harness's own making: the comparison that judges
// every case names where they part, and passes over what may differ.
TEST(LogComparison, APlantedDifferenceIsNamedByItsFirstFrameAndObject) {
    // Frames 0..count-1, every object "<object>\t<hash>"; plant changes one
    // object's hash from one frame on.
    const auto make = [](int32_t count, int32_t plantFrame, const char* plantObject, const char* stallAfter) {
        ProcessLogs logs{"planted", "", ""};
        for (int32_t frame = 0; frame < count; ++frame) {
            std::string entries;
            uint64_t sum = uint64_t(frame);
            for (const char* object : {"player 1", "unit 1", "unit 2", "drone 7"}) {
                const bool planted = plantFrame >= 0 && frame >= plantFrame && std::strcmp(object, plantObject) == 0;
                const uint64_t hash = std::hash<std::string>()(object) + uint64_t(frame) + (planted ? 1 : 0);
                sum = sum * 31 + hash;
                entries += std::string(object) + "\t" + std::to_string(hash) + "\n";
            }
            logs.hash += std::to_string(frame) + " " + std::to_string(sum) + "\n";
            if (stallAfter && std::to_string(frame) == stallAfter)
                logs.hash += std::to_string(frame + 1) + " stalled\n";
            logs.detail += "frame " + std::to_string(frame) + " " + std::to_string(sum) + "\n" + entries;
        }
        return logs;
    };
    const ProcessLogs reference = make(40, -1, "", nullptr);
    const struct {
        const char* what;
        ProcessLogs other;
        long long endFrame;
        bool prefix;
        const char* named;  // what the verdict must hold; "" for agreement
    } cases[] = {
        {"a unit's field changed at frame 17", make(40, 17, "unit 2", nullptr), 39, false,
         "the runs part at frame 17 (\""},
        {"the first object", make(40, 3, "player 1", nullptr), 39, false, "first differing object: frame 3: player 1 "},
        {"the last object", make(40, 30, "drone 7", nullptr), 39, false, "first differing object: frame 30: drone 7 "},
        {"a shorter log of a survivor", make(25, -1, "", nullptr), 39, false, "the runs part at frame 25"},
        {"stalled passes are no frames", make(40, -1, "", "9"), 39, false, ""},
        {"a killed process's log as far as it goes", make(25, -1, "", nullptr), 39, true, ""},
        {"a killed process's log parting before its end", make(25, 20, "unit 1", nullptr), 39, true,
         "first differing object: frame 20: unit 1 "},
        {"past the level's end each leaves on its own", make(40, 35, "unit 1", nullptr), 34, false, ""},
    };
    for (const auto& c : cases) {
        const std::string verdict = WhereLogsPart(reference, c.other, c.endFrame, c.prefix);
        if (!*c.named) {
            EXPECT_EQ(verdict, "") << c.what;
            continue;
        }
        EXPECT_NE(verdict.find(c.named), std::string::npos) << c.what << ": " << verdict;
        EXPECT_EQ(verdict.rfind("planted against planted: ", 0), 0u) << c.what << ": " << verdict;
    }
    // The unit's case names the object too, with both hashes.
    const std::string unit = WhereLogsPart(reference, make(40, 17, "unit 2", nullptr), 39, false);
    EXPECT_NE(unit.find("first differing object: frame 17: unit 2 "), std::string::npos) << unit;
}

class MultiplayerGame : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        const Scenario& scenario = GetParam();
        if ((scenario.otherBuild || scenario.honestOtherBuild) && !OtherBuildProgram())
            GTEST_SKIP() << "no other build to play against: KELTO_OTHER_BUILD_KELTO names none "
                            "(tools/dev.sh test sets it to the optimised game build's kelto)";
        for (int32_t i = 0; i < scenario.players; ++i)
            names.push_back(ProfileName(i));
        std::string error;
        ASSERT_TRUE(run.Ready(names, error)) << error;
        if (scenario.event == Event::Stranger) {
            clean = std::make_unique<GameProcesses>();
            ASSERT_TRUE(clean->Ready(names, error)) << error;
        }
    }

    // Keeps every process's files of a failed case where the build can find them.
    void TearDown() override {
        stopOutside = true;
        if (outside.joinable())
            outside.join();
        if (!HasFailure())
            return;
        const std::filesystem::path kept = std::filesystem::current_path() / "multiplayer-kept" / GetParam().name;
        std::error_code error;
        std::filesystem::remove_all(kept, error);
        std::filesystem::create_directories(kept, error);
        std::filesystem::copy(run.home.path(), kept, std::filesystem::copy_options::recursive, error);
        if (clean)
            std::filesystem::copy(clean->home.path(), kept / "clean", std::filesystem::copy_options::recursive, error);
        for (const std::string& name : names)
            std::filesystem::copy_file(run.LogPath(name), kept / (name + "-log.txt"), error);
        std::fprintf(stderr, "the processes' files are kept in %s\n", kept.c_str());
    }

    std::map<std::string, std::string> Environment(GameProcesses& game, int32_t index) {
        const Scenario& scenario = GetParam();
        const std::string name = names[size_t(index)];
        const std::string input = game.home / (name + "-input.txt");
        const std::string text = SeededInput(uint64_t(index + 1) * 7919, 60 * (scenario.seconds + 4));
        FILE* file = std::fopen(input.c_str(), "w");
        if (file) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        std::map<std::string, std::string> environment = {
            {"KELTO_HASH_DETAIL_LOG", game.home / (name + ".detail")},
            {"KELTO_INPUT_SCRIPT", input},
            {"KELTO_NET_IMPAIR_SEED", std::to_string(index + 1)},
            {"KELTO_QUIT_AFTER_FRAMES", kProcessFrameBound},
        };
        if (scenario.event == Event::Silent)
            environment["KELTO_MENU_TRACE"] = game.home / (name + ".trace");
        if (*scenario.impair && (!scenario.oneLink || index < 2)) {
            environment["KELTO_NET_IMPAIR"] = scenario.impair;
            if (scenario.oneLink)
                environment["KELTO_NET_IMPAIR_TO"] = std::to_string(game.UserId(names[size_t(1 - index)]));
        }
        return environment;
    }

    size_t RanFrames(int32_t index) { return RanFrameLines(ReadText(run.home / (names[size_t(index)] + ".hash"))).size(); }

    void Play() {
        const Scenario& scenario = GetParam();
        const auto started = playStarted = std::chrono::steady_clock::now();
        const auto left = [&] {
            return kStartSeconds + PlaySeconds(scenario.players, scenario.seconds) -
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        };
        // Both games start hand in hand, so that neither's start-up weighs on the other's alone.
        StartHost(run, processes);
        if (clean)
            StartHost(*clean, cleanProcesses);
        StartJoiners(run, processes);
        if (HasFatalFailure())
            return;
        if (clean) {
            StartJoiners(*clean, cleanProcesses);
            if (HasFatalFailure())
                return;
        }
        if (scenario.event == Event::Stranger) {
            StartStranger(left());
            if (HasFatalFailure())
                return;
        }
        if (scenario.event == Event::Hostile) {
            TellHostile(left());
            if (HasFatalFailure())
                return;
            if (scenario.killedHonest >= 0)
                killed.push_back(scenario.killedHonest);
            serviceCpuAtStart = ProcessCpuSeconds(run.service.process.Pid());
            serviceClockAtStart = std::chrono::steady_clock::now();
            outside = std::thread([this] { WorkOutside(); });
            WatchHonestMemory(left());
        }
        // Events strike the last processes, never the host that wrote the lobby.
        const int32_t last = scenario.players - 1;
        if (scenario.event != Event::None && scenario.event != Event::Stranger && scenario.event != Event::Hostile) {
            ASSERT_TRUE(WaitFor([&] { return RanFrames(last) >= kEventFrame; }, left())) << run.Everything(names);
            if (scenario.event == Event::Pause) {
                processes[size_t(last)]->Signal(SIGSTOP);
                std::this_thread::sleep_for(std::chrono::duration<double>(kPauseSeconds));
                processes[size_t(last)]->Signal(SIGCONT);
            } else if (scenario.event == Event::Silent) {
                // Its connection to the service stays open: it is still in the lobby.
                processes[size_t(last)]->Signal(SIGSTOP);
                removedFrames = RanFrames(last);
                const bool dropped = WaitFor(
                    [&] { return CountLines(run.Log(names[0]), names[size_t(last)] + " left.") > 0; }, left());
                processes[size_t(last)]->Signal(SIGCONT);
                ASSERT_TRUE(dropped) << "the others dropped the silent player\n" << run.Everything(names);
                killed.push_back(last);
                removed = last;
            } else {
                killed.push_back(last);
                if (scenario.event == Event::KillTwo)
                    killed.push_back(last - 1);
                for (int32_t index : killed)
                    processes[size_t(index)]->Signal(SIGKILL);
            }
        }
        for (int32_t i = 0; i < scenario.players; ++i) {
            if (IsHostile(i))
                continue;
            const bool wasKilled = std::find(killed.begin(), killed.end(), i) != killed.end();
            const int code = processes[size_t(i)]->Wait(std::max(1.0, left()));
            endClocks.push_back(WallClockMs());
            if (!wasKilled || i == removed) {
                EXPECT_EQ(code, 0) << names[size_t(i)] << " ends by itself within the bound";
            }
        }
        for (size_t i = 0; i < cleanProcesses.size(); ++i) {
            EXPECT_EQ(cleanProcesses[i]->Wait(std::max(1.0, left())), 0)
                << names[i] << " of the game without the stranger ends by itself within the bound";
        }
        if (scenario.event == Event::Hostile) {
            stopOutside = true;
            if (outside.joinable())
                outside.join();
            serviceCpuShare = (ProcessCpuSeconds(run.service.process.Pid()) - serviceCpuAtStart) /
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - serviceClockAtStart)
                                  .count();
            PipedProcess& hostile = *processes.back();
            hostile.Send("quit");
            EXPECT_TRUE(hostile.WaitFor("done", hostileDone, 10)) << "the hostile member ran to the end";
            EXPECT_EQ(hostile.Wait(10), 0);
        }
        if (stranger) {
            stranger->Send("quit");
            std::string line;
            EXPECT_TRUE(stranger->WaitFor("done", line, 10)) << "the stranger sent all along";
            EXPECT_EQ(stranger->Wait(10), 0);
        }
    }

    // Process 1 hosts the level, the others join once its lobby is there.
    void StartHost(GameProcesses& game, std::vector<std::unique_ptr<PipedProcess>>& into) {
        const Scenario& scenario = GetParam();
        auto host = Environment(game, 0);
        host["KELTO_HOST"] = "Skirmish/Crossing";
        host["KELTO_HOST_PLAYERS"] = std::to_string(scenario.players);
        host["KELTO_HOST_SECONDS"] = std::to_string(scenario.seconds);
        host["KELTO_LOBBY_ID_FILE"] = game.home / "lobby.txt";
        into.push_back(game.Start(names[0], host, Program(0)));
    }

    void StartJoiners(GameProcesses& game, std::vector<std::unique_ptr<PipedProcess>>& into) {
        const Scenario& scenario = GetParam();
        const std::string lobby = game.LobbyId(game.home / "lobby.txt");
        ASSERT_FALSE(lobby.empty()) << game.Everything(names);
        for (int32_t i = 1; i < scenario.players; ++i) {
            auto joiner = Environment(game, i);
            joiner["KELTO_JOIN"] = lobby;
            if (IsHostile(i)) {
                into.push_back(game.Start(names[size_t(i)], {}, KELTO_UDP_PEER_BINARY,
                                          {"member", scenario.hostile, lobby, std::to_string(kHostileSeconds)}));
                continue;
            }
            into.push_back(game.Start(names[size_t(i)], joiner, Program(i)));
        }
    }

    // A stranger program learns every game's UDP port from the service's log
    // (the service tells no one) and sends each of them, for the whole game,
    // what no member may take.
    void StartStranger(double seconds) {
        std::map<unsigned long long, unsigned> listed;
        ASSERT_TRUE(ListUdpPorts(listed, seconds));
        stranger = std::make_unique<PipedProcess>(
            std::vector<std::string>{KELTO_UDP_PEER_BINARY, "stranger", std::to_string(kStrangerSeconds)},
            std::map<std::string, std::string>{}, run.home / "stranger-errors.txt");
        std::string line;
        ASSERT_TRUE(stranger->WaitFor("port", line, 10)) << "the stranger started";
        for (const auto& [user, udp] : listed)
            stranger->Send("peer " + std::to_string(user) + " " + std::to_string(udp));
        stranger->Send("go");
    }

    // Every game's UDP port, from the service's log (the service tells no one).
    bool ListUdpPorts(std::map<unsigned long long, unsigned>& listed, double seconds) {
        const bool all = WaitFor(
            [&] {
                static const std::regex logOn(R"(user (\d+) \([^)]*\) sends datagrams from [0-9.]+:(\d+))");
                const std::string log = ReadText(run.home / "kelto-store/lobby.log");
                for (auto line = std::sregex_iterator(log.begin(), log.end(), logOn); line != std::sregex_iterator();
                     ++line)
                    listed[std::stoull((*line)[1])] = unsigned(std::stoul((*line)[2]));
                return listed.size() == names.size();
            },
            std::min(seconds, 30.0));
        EXPECT_TRUE(all) << "the service lists every game: " << listed.size() << " of " << names.size();
        return all;
    }

    bool IsHostile(int32_t index) const {
        return GetParam().event == Event::Hostile && index == GetParam().players - 1;
    }

    // The game program of an honest process.
    const char* Program(int32_t index) const {
        const Scenario& scenario = GetParam();
        return (scenario.otherBuild && index == 1) || scenario.honestOtherBuild ? OtherBuildProgram() : KELTO_BINARY;
    }

    // The hostile member learns the others' ports for what it sends outside its transport.
    void TellHostile(double seconds) {
        std::string line;
        ASSERT_TRUE(processes.back()->WaitFor("joined", line, std::min(seconds, 60.0)))
            << "the hostile member joined the lobby\n" << run.Everything(names);
        std::map<unsigned long long, unsigned> listed;
        ASSERT_TRUE(ListUdpPorts(listed, seconds));
        for (const auto& [user, udp] : listed)
            processes.back()->Send("peer " + std::to_string(user) + " " + std::to_string(udp));
    }

    // Beside the hostile member, once the game is in play: the accomplice's
    // attack, if the case has one, and a new game's log-on in its midst.
    void WorkOutside() {
        const auto wait = [&](const std::function<bool()>& done) {
            while (!stopOutside && !done())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return !stopOutside;
        };
        // A player of this machine who has played before: a new user's
        // registration is what one of the attacks spends.
        {
            RawLobbyClient once(run.service.port);
            if (!once.LogOn(kNewcomerUser, "newcomer")) {
                ADD_FAILURE() << "the newcomer is not registered";
                return;
            }
        }
        // From the first frame of play: a game that goes out of step may end soon after.
        if (!wait([&] { return RanFrames(0) > 0; }))
            return;
        if (const int32_t victim = GetParam().killedHonest; victim >= 0) {
            if (!wait([&] { return RanFrames(victim) >= kEventFrame; }))
                return;
            processes[size_t(victim)]->Signal(SIGKILL);
        }
        const auto probe = [&] {
            const auto start = std::chrono::steady_clock::now();
            RawLobbyClient newcomer(run.service.port);
            newcomerLoggedOn = newcomer.LogOn(kNewcomerUser, "newcomer");
            newcomerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        const std::string attack = GetParam().outside;
        if (attack.empty()) {
            probe();
            return;
        }
        // One step of the attack, again and again; the log-on a second into it.
        std::function<bool()> step;
        std::unique_ptr<RawLobbyClient> spammer;
        std::vector<std::unique_ptr<RawLobbyClient>> crowd;
        uint64_t lobby = 0, nextUser = kFirstCrowdUser;
        if (attack == "invite") {
            spammer = std::make_unique<RawLobbyClient>(run.service.port, "127.0.0.1", "127.0.0.66");
            if (!spammer->LogOn(kSpammerUser, "spammer") ||
                (lobby = spammer->CreateLobby(uint8_t(StoreLobbyType::Private))) == 0) {
                ADD_FAILURE() << "the spammer has no lobby of his own";
                return;
            }
            step = [&] {
                for (int32_t i = 0; i + 1 < GetParam().players; ++i)
                    Count(spammer->Invite(run.UserId(names[size_t(i)]), lobby));
                return true;
            };
        } else if (attack == "register") {
            step = [&] {
                const std::string from = "127.0.2." + std::to_string(2 + nextUser % 250);
                RawLobbyClient client(run.service.port, "127.0.0.1", from.c_str());
                LobbyMessage answer;
                const uint64_t user = nextUser++;
                // A refusal may come in place of the challenge or after the proof.
                client.Greet(answer, user, "r" + std::to_string(user));
                Count(answer.kind == LobbyKind::Welcome ? kStoreOk
                      : answer.kind == LobbyKind::Refused ? int32_t(answer.reason)
                                                          : -1);
                return true;
            };
        } else if (attack == "hold") {
            step = [&] {
                if (crowd.size() >= LobbyService::kMaxConnectionsPerAddress)
                    return false;
                const std::string from = "127.0.3." + std::to_string(2 + crowd.size());
                crowd.push_back(std::make_unique<RawLobbyClient>(run.service.port, "127.0.0.1", from.c_str()));
                const uint64_t user = nextUser++;
                Count(crowd.back()->LogOn(user, "h" + std::to_string(user)) ? kStoreOk : -1);
                return true;
            };
        } else if (attack == "churn") {
            spammer = std::make_unique<RawLobbyClient>(run.service.port, "127.0.0.1", "127.0.0.67");
            lobby = std::strtoull(run.LobbyId(run.home / "lobby.txt").c_str(), nullptr, 10);
            if (lobby == 0 || !spammer->LogOn(kSpammerUser, "churner")) {
                ADD_FAILURE() << "the churner is not logged on";
                return;
            }
            step = [&] {
                LobbyMessage join;
                join.kind = LobbyKind::JoinLobby;
                join.call = 7;
                join.lobby = lobby;
                spammer->Send(join);
                LobbyMessage answer;
                while (spammer->Read(answer) && answer.kind != LobbyKind::CallResult) {
                }
                Count(answer.kind == LobbyKind::CallResult ? answer.code : -1);
                LobbyMessage leave;
                leave.kind = LobbyKind::LeaveLobby;
                leave.lobby = lobby;
                spammer->Send(leave);
                return true;
            };
        } else if (attack == "page") {
            // The page's address goes to a game on this machine's usual loopback address.
            spammer = std::make_unique<RawLobbyClient>(run.service.port);
            const std::string page = spammer->LogOn(kSpammerUser, "pager") ? spammer->AskPage() : "";
            if (page.rfind("http://127.0.0.1:", 0) != 0) {
                ADD_FAILURE() << "no page address: " << page;
                return;
            }
            pagePort = uint16_t(std::strtoul(page.c_str() + 17, nullptr, 10));
            step = [&] {
                // Each open one gets a byte of a request that never ends; one the page closed makes room.
                for (size_t i = 0; i < slowPage.size(); ++i) {
                    char ignored[256];
                    const bool closed = send(slowPage[i], "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 ||
                                        recv(slowPage[i], ignored, sizeof ignored, MSG_DONTWAIT) == 0;
                    if (closed) {
                        close(slowPage[i]);
                        slowPage.erase(slowPage.begin() + std::ptrdiff_t(i--));
                        Count(-1);
                    }
                }
                while (slowPage.size() < kSlowPageClients) {
                    const int fd = PageConnect(pagePort);
                    if (fd < 0 || send(fd, "GET /", 5, MSG_NOSIGNAL) != 5) {
                        if (fd >= 0)
                            close(fd);
                        break;
                    }
                    slowPage.push_back(fd);
                    Count(kStoreOk);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                return true;
            };
        } else {
            ADD_FAILURE() << "no attack " << attack;
            return;
        }
        const auto probeAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool probed = false, going = true;
        while (!stopOutside) {
            going = going && step();
            if (!going)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!probed && std::chrono::steady_clock::now() >= probeAt) {
                probe();
                if (pagePort != 0) {
                    // An honest request beside the slow ones: without a token, refused at once.
                    const auto start = std::chrono::steady_clock::now();
                    pageAnswer = PageRequest(pagePort, "GET / HTTP/1.1\r\n\r\n");
                    pageSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                }
                probed = true;
            }
        }
        for (int fd : slowPage)
            close(fd);
        slowPage.clear();
    }

    // The attack's answers: taken, refused as too fast, refused otherwise (their codes).
    void Count(int32_t code) {
        if (code == kStoreOk)
            attackTaken++;
        else if (code == kLobbyCodeTooFast)
            attackTooFast++;
        else
            attackOther++;
    }

    // Samples the honest processes' peak memory until they end: the first
    // once a frame of play ran, the last before the end.
    void WatchHonestMemory(double seconds) {
        const int32_t honest = GetParam().players - 1;
        firstPeakKiB.assign(size_t(honest), -1);
        lastPeakKiB.assign(size_t(honest), -1);
        WaitFor(
            [&] {
                bool running = false;
                for (int32_t i = 0; i < honest; ++i) {
                    const long long peak = PeakResidentKiB(processes[size_t(i)]->Pid());
                    running = running || peak >= 0;
                    if (peak < 0)
                        continue;
                    if (firstPeakKiB[size_t(i)] < 0 && RanFrames(i) > 0)
                        firstPeakKiB[size_t(i)] = peak;
                    lastPeakKiB[size_t(i)] = peak;
                }
                return !running;
            },
            seconds);
    }

    // What the honest players' game came to beside the hostile member.
    void CheckHostile() {
        const Scenario& scenario = GetParam();
        const std::string& hostileName = names.back();
        const uint64_t hostileId = run.UserId(hostileName);
        std::set<std::string> outOfSync;
        long long allStrangers = 0;  // refused by the honest players together
        for (int32_t i = 0; i + 1 < scenario.players; ++i) {
            if (i == scenario.killedHonest)
                continue;  // its log ends where it was killed
            const std::string& name = names[size_t(i)];
            const std::string log = run.Log(name);
            EXPECT_GE(firstPeakKiB[size_t(i)], 0) << name << " was seen in play";
            EXPECT_LE(lastPeakKiB[size_t(i)] - firstPeakKiB[size_t(i)],
                      scenario.honestOtherBuild ? kOptimisedGrowthKiB : kHostileGrowthKiB)
                << name << " held more than its bounds allow: " << firstPeakKiB[size_t(i)]
                << " KiB at its first frame, " << lastPeakKiB[size_t(i)] << " KiB at its end";
            std::printf("%s peak memory %lld KiB at its first frame, %lld KiB at its end\n", name.c_str(),
                        firstPeakKiB[size_t(i)], lastPeakKiB[size_t(i)]);
            for (int32_t j = 0; j + 1 < scenario.players; ++j) {
                const std::string& other = names[size_t(j)];
                if (other != name) {
                    EXPECT_EQ(CountLines(log, other + " left."), j == scenario.killedHonest ? 1u : 0u)
                        << name << " on " << other;
                }
            }
            EXPECT_EQ(CountLines(log, hostileName + " left."),
                      scenario.outcome == Scenario::Outcome::Dropped ? 1u : 0u)
                << name << " on the hostile member";
            if (scenario.killedHonest >= 0) {
                EXPECT_EQ(CountLines(log, "User " + std::to_string(hostileId) + " gave no word on a departure within"),
                          1u)
                    << name << " stopped waiting for the hostile member's word on the killed player";
            }
            static const std::regex told(R"(Out of sync at frame (\d+): )");
            std::smatch match;
            if (std::regex_search(log, match, told))
                outOfSync.insert(match[1]);
            if (std::string(scenario.hostile) == "flood") {
                // From the member's own address and session: his link held them until its bound.
                EXPECT_EQ(CountLines(ReadText(run.home / (name + "-errors.txt")),
                                     "store: user " + std::to_string(hostileId) + " sends more out-of-order fragments"),
                          1u)
                    << name << " took the flood from the member and told once that it was past the bound";
            }
            // Replayed or sealed with a key the service never gave: a stranger's,
            // every wrongly sealed datagram (records and batches' fragments).
            const long long strangers = StrangersRefused(ReadText(run.home / (name + "-errors.txt")));
            std::printf("%s refused %lld datagrams as strangers'\n", name.c_str(), strangers);
            if (std::string(scenario.hostile) == "replay" || std::string(scenario.hostile) == "wrongkey") {
                EXPECT_GT(strangers, 0) << name << " refused what the hostile member sent";
            }
            allStrangers += strangers;
            if (std::string(scenario.hostile) == "forge") {
                EXPECT_EQ(CountLines(log, "A departure word of user " + std::to_string(hostileId) +
                                              " for a player still here was not taken."),
                          1u)
                    << name << " refused the forged departures and said so once";
            }
        }
        std::printf("the hostile member: %s\n", hostileDone.c_str());
        std::printf("the service used %.2f of a core; a new game logged on in %.3f s\n", serviceCpuShare,
                    newcomerSeconds);
        EXPECT_LT(serviceCpuShare, kServiceCoreShare) << "the service kept up with the attack";
        EXPECT_TRUE(newcomerLoggedOn) << "a new game logs on during the attack";
        EXPECT_LT(newcomerSeconds, kLogOnSeconds) << "and at once";
        const std::string serviceLog = ReadText(run.home / "kelto-store/lobby.log");
        if (std::string(scenario.hostile) == "chat") {
            static const std::regex sent(R"( chat (\d+) )");
            std::smatch counts;
            EXPECT_TRUE(std::regex_search(hostileDone, counts, sent) && std::stoll(counts[1]) > 0) << hostileDone;
            EXPECT_NE(serviceLog.find("chat of user " + std::to_string(hostileId) + " refused (code 107)"),
                      std::string::npos)
                << "the service refused the flood past the member's budget";
        }
        const std::string attack = scenario.outside;
        const double minutes =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - serviceClockAtStart).count() / 60;
        if (!attack.empty())
            std::printf("the attack: %d taken, %d refused as too fast, %d refused otherwise\n", attackTaken.load(),
                        attackTooFast.load(), attackOther.load());
        // A budget's burst, then so many a minute, and one more for the minute begun.
        const auto bound = [&](int64_t burst, int64_t perMinute) { return int(burst + perMinute * minutes) + 1; };
        if (attack == "invite") {
            const MemberBudget& budget = kMemberBudgets[size_t(MemberAction::Invitation)];
            EXPECT_GT(attackTaken, 0) << "the spammer's first invitations go out";
            EXPECT_LE(attackTaken, bound(budget.burst, budget.perMinute));
            EXPECT_GT(attackTooFast, 0);
            EXPECT_NE(serviceLog.find("invitations of user " + std::to_string(kSpammerUser) + " refused (code 107)"),
                      std::string::npos)
                << serviceLog;
        }
        if (attack == "register") {
            // The honest players and the newcomer were registered from this machine before.
            EXPECT_LE(attackTaken + scenario.players + 1,
                      bound(LobbyService::kRegistrationBurst, LobbyService::kRegistrationsPerMinute));
            EXPECT_GT(attackTooFast, 0);
            EXPECT_EQ(attackOther, 0);
            EXPECT_NE(serviceLog.find("new users from one address refused (code 107)"), std::string::npos);
        }
        if (attack == "hold") {
            EXPECT_EQ(attackTaken, int(LobbyService::kMaxConnectionsPerAddress))
                << "each logged on from this machine, and kept his connection";
            EXPECT_EQ(attackTooFast + attackOther, 0);
        }
        if (attack == "page") {
            std::printf("an honest page request was answered in %.3f s\n", pageSeconds);
            EXPECT_EQ(pageAnswer.rfind("HTTP/1.1 403", 0), 0u) << pageAnswer;
            EXPECT_LT(pageSeconds, kLogOnSeconds) << "the page answers beside its slow clients";
            EXPECT_GE(attackTaken, int(kSlowPageClients));
            EXPECT_GT(attackOther, 0) << "the page closes a request that takes too long";
        }
        if (attack == "churn") {
            // A game under way lets no one in; past the budget no join is even looked at.
            const MemberBudget& budget = kMemberBudgets[size_t(MemberAction::JoinLeave)];
            EXPECT_EQ(attackTaken, 0);
            EXPECT_GT(attackOther, 0);
            EXPECT_LE(attackOther, bound(budget.burst, budget.perMinute));
            EXPECT_GT(attackTooFast, 0);
            EXPECT_NE(serviceLog.find("joins of user " + std::to_string(kSpammerUser) + " refused (code 107)"),
                      std::string::npos);
        }
        if (std::string(scenario.hostile) == "token") {
            static const std::regex shown(R"( token (\d+) from (\S+) )");
            std::smatch counts;
            ASSERT_TRUE(std::regex_search(hostileDone, counts, shown)) << hostileDone;
            EXPECT_GT(std::stoll(counts[1]), 0) << "the hostile member showed its token again: " << hostileDone;
            // Once, from the member's own socket on this machine: the others reach him where he is.
            const std::regex seen("user " + std::to_string(hostileId) +
                                  R"( \([^)]*\) sends datagrams from ([0-9.]+):)");
            std::vector<std::string> from;
            for (auto line = std::sregex_iterator(serviceLog.begin(), serviceLog.end(), seen);
                 line != std::sregex_iterator(); ++line)
                from.push_back((*line)[1]);
            EXPECT_EQ(from, std::vector<std::string>{"127.0.0.1"}) << "the service took one endpoint of the member";
            const std::string other = counts[2];
            if (other.rfind("127.", 0) != 0) {
                // Told at most once a second however many came.
                const size_t told = CountLines(serviceLog, "a datagram with the token of user " +
                                                               std::to_string(hostileId));
                EXPECT_GE(told, 1u) << "the service ignored the token from " << other;
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - playStarted).count();
                EXPECT_LE(told, size_t(seconds) + 1) << "and said so at most once a second";
            } else {
                std::printf("this machine has no address but its loopback ones: the token came again from %s, "
                            "which is this machine as the member's link is, after the member's own\n",
                            other.c_str());
            }
        }
        if (std::string(scenario.hostile) == "replay") {
            static const std::regex kept(R"( replayed (\d+) of own (\d+) )");
            std::smatch counts;
            EXPECT_TRUE(std::regex_search(hostileDone, counts, kept) && std::stoll(counts[1]) > 0 &&
                        std::stoll(counts[2]) > 0)
                << "the hostile member sent its own sealed datagrams again: " << hostileDone;
        }
        if (std::string(scenario.hostile) == "wrongkey") {
            static const std::regex sent(R"( records (\d+) .* wrongly sealed (\d+) )");
            std::smatch counts;
            ASSERT_TRUE(std::regex_search(hostileDone, counts, sent)) << hostileDone;
            EXPECT_GT(std::stoll(counts[1]), 0) << "the hostile member sent records: " << hostileDone;
            EXPECT_GE(allStrangers, std::stoll(counts[2]))
                << "the honest players took none of the wrongly sealed datagrams";
        }
        if (scenario.outcome == Scenario::Outcome::OutOfSync) {
            EXPECT_EQ(outOfSync.size(), 1u) << "both honest players name the same frame";
            EXPECT_EQ(CountLines(run.Log(names[0]), "Out of sync at frame") > 0 &&
                          CountLines(run.Log(names[1]), "Out of sync at frame") > 0,
                      true)
                << "both honest players report it";
        } else {
            EXPECT_TRUE(outOfSync.empty()) << "the honest players stayed in step";
        }
        if (scenario.outcome == Scenario::Outcome::Dropped) {
            EXPECT_NE(hostileDone.find("removed " + std::to_string(run.UserId(names[0]))), std::string::npos)
                << "the lobby's owner took the silent member out, and he heard it: " << hostileDone;
        } else {
            EXPECT_NE(hostileDone.find(" removed 0"), std::string::npos) << hostileDone;
        }
    }

    // Where process index's hash log parts from the reference's; "" when it
    // agrees (as far as it goes, for a process that was killed).
    std::string Parting(int32_t reference, int32_t index, bool prefix) {
        const auto logs = [&](int32_t i) {
            const std::string& name = names[size_t(i)];
            return ProcessLogs{name, ReadText(run.home / (name + ".hash")), ReadText(run.home / (name + ".detail"))};
        };
        ProcessLogs other = logs(index);
        if (index == removed) {
            // Let go, it plays the frames its own and the others' records
            // still allow, past the last of its input that the others took.
            std::string ran;
            for (const std::string& line : RanFrameLines(other.hash, removedFrames))
                ran += line + "\n";
            other.hash = ran;
        }
        return WhereLogsPart(logs(reference), other, endFrame, prefix);
    }

    void Check() {
        const Scenario& scenario = GetParam();
        if (scenario.event == Event::Hostile) {
            CheckHostile();
            // A game out of sync ends there: no level's end to compare.
            if (scenario.outcome == Scenario::Outcome::OutOfSync) {
                if (HasFailure())
                    ADD_FAILURE() << run.Everything(names);
                return;
            }
        }
        std::vector<int32_t> survivors;
        for (int32_t i = 0; i < scenario.players; ++i)
            if (std::find(killed.begin(), killed.end(), i) == killed.end() && !IsHostile(i))
                survivors.push_back(i);
        const int32_t reference = survivors.front();
        endFrame = LevelOverFrame(run.Log(names[size_t(reference)]));
        EXPECT_GE(endFrame, scenario.seconds * 60) << "the level runs to its time limit";
        for (int32_t i : survivors)
            EXPECT_EQ(LevelOverFrame(run.Log(names[size_t(i)])), endFrame) << names[size_t(i)];
        // The multiplayer-only rules ran: what the hash logs agree on is real play.
        const RuleCounts counts = ReadRuleCounts(run.Log(names[size_t(reference)]));
        std::printf("%s: %s\n", names[size_t(reference)].c_str(), ::testing::PrintToString(counts).c_str());
        EXPECT_GT(counts.syncChecks, 0) << "CheckSync ran";
        // A long game leaves the units time to gather and fight: kills
        // between players and units back after their loss, whatever lead the
        // lockstep queue takes (a short one ends while they gather). Respawn
        // choices are told only: outside the editor a level's dash rule is
        // always "Charge Only", so a lost unit comes back without a choice.
        if (scenario.seconds >= kLongGameSeconds) {
            EXPECT_GT(counts.unitDrone + counts.droneDrone, 0) << "the players' swarms met";
            EXPECT_GT(counts.frags, 0) << "a player's swarm destroyed another's unit";
            EXPECT_GT(counts.respawns, 0) << "a lost unit came back";
        }
        for (int32_t i : survivors) {
            EXPECT_EQ(ReadRuleCounts(run.Log(names[size_t(i)])), counts)
                << names[size_t(i)] << " ran the rules as often as " << names[size_t(reference)];
        }
        long long first = LLONG_MAX, lastStart = 0, impairedLost = 0;
        for (int32_t i = 0; i < scenario.players; ++i) {
            if (IsHostile(i))
                continue;
            const std::string& name = names[size_t(i)];
            const bool wasKilled = std::find(survivors.begin(), survivors.end(), i) == survivors.end();
            const std::string log = run.Log(name);
            EXPECT_EQ(CountLines(log, "Action missed"), 0u) << name;
            const long long start = FirstFrameClock(log);
            EXPECT_GE(start, 0) << name << " ran the level's first frame";
            first = std::min(first, start);
            lastStart = std::max(lastStart, start);
            if (i != reference) {
                const std::string parting = Parting(reference, i, wasKilled);
                EXPECT_EQ(parting, "") << parting;
            }
            if (wasKilled)
                continue;
            EXPECT_NE(log.find("the level has ended: quitting"), std::string::npos) << name << " ended by itself";
            if (start >= 0) {
                EXPECT_LE(double(endClocks[size_t(i)] - start) / 1000, PlaySeconds(scenario.players, scenario.seconds))
                    << name << " played the level without a stall beyond the slack";
            }
            const bool impaired = *scenario.impair && (!scenario.oneLink || i < 2);
            const ImpairmentFigures did = ReadImpairment(ReadText(run.home / (name + "-errors.txt")));
            if (!impaired) {
                EXPECT_EQ(did.lost, -1) << name << " has no impaired link";
            } else {
                EXPECT_GE(did.lost, 0) << name << " tells what its impairment did";
                impairedLost += std::max(0LL, did.lost);
                // Reliable first sendings are few in a game that runs smoothly: only all together.
                const struct {
                    const char* setting;
                    long long done;
                    const char* what;
                } acts[] = {{"loss", did.lost, "dropped"},
                            {"dup", did.duplicated, "duplicated"},
                            {"reorder", did.reordered, "reordered"}};
                for (const auto& act : acts) {
                    if (std::regex_search(scenario.impair, std::regex(std::string("(^|,)") + act.setting + "="))) {
                        EXPECT_GT(act.done, 0) << name << "'s impairment " << act.what << " datagrams";
                    }
                }
            }
            for (int32_t gone : killed)
                EXPECT_EQ(CountLines(log, names[size_t(gone)] + " left."), 1u) << name << " tells once that "
                                                                               << names[size_t(gone)] << " left";
        }
        EXPECT_LE(lastStart - first, kStartSpreadMs) << "every process runs its first frame within about a second";
        if (std::strstr(scenario.impair, "loss")) {
            EXPECT_GT(impairedLost, 0) << "the impairment dropped datagrams";
        }
        if (clean) {
            size_t cleanStalls = 0;
            for (const std::string& name : names) {
                const std::string hash = ReadText(clean->home / (name + ".hash"));
                EXPECT_GE(LevelOverFrame(clean->Log(name)), scenario.seconds * 60) << name << " of the clean game";
                cleanStalls = std::max(cleanStalls, CountLines(hash, "stalled"));
            }
            for (const std::string& name : names) {
                EXPECT_GT(StrangersRefused(ReadText(run.home / (name + "-errors.txt"))), 0) << name << " heard the stranger";
                const size_t stalls = CountLines(ReadText(run.home / (name + ".hash")), "stalled");
                std::printf("%s stalled %zu passes, the game without the stranger at most %zu\n", name.c_str(), stalls,
                            cleanStalls);
                EXPECT_LE(stalls, StallBound(cleanStalls)) << name << " was not held up by the stranger";
            }
        }
        if (scenario.event == Event::Silent) {
            // Back, it hears that it was removed, says so and leaves the level for the menus.
            const std::string log = run.Log(names[size_t(removed)]);
            EXPECT_EQ(CountLines(log, "The lobby's owner removed this player from the lobby"), 1u) << log;
            EXPECT_NE(log.find("the level has ended: quitting"), std::string::npos) << log;
            // The word ends its level either after its own wait for the others
            // (the level-end page says why) or before it (the lobby is gone: the
            // main menu opens on its message page).
            const std::string trace = ReadText(run.home / (names[size_t(removed)] + ".trace"));
            EXPECT_TRUE(trace.find("Removed from the lobby!") != std::string::npos ||
                        trace.find(" main 61 ") != std::string::npos)
                << "its level-end page says why, or the menus tell it the lobby is gone\n"
                << trace;
            const std::string removal =
                "user " + std::to_string(run.UserId(names[size_t(removed)])) + " was removed from lobby ";
            EXPECT_NE(ReadText(run.home / "kelto-store/lobby.log").find(removal), std::string::npos)
                << "the service removed it at the owner's word";
        }
        if (scenario.event == Event::Pause) {
            const std::string hostLog = ReadText(run.home / (names[0] + ".hash"));
            EXPECT_GE(CountLines(hostLog, "stalled"), size_t(kPauseSeconds * 60 / 2)) << "the others waited";
        }
        if (HasFailure())
            ADD_FAILURE() << run.Everything(names);
    }

    GameProcesses run;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<PipedProcess>> processes;
    std::vector<int32_t> killed;
    std::unique_ptr<PipedProcess> stranger;
    // The stranger's case beside the same game without him.
    std::unique_ptr<GameProcesses> clean;
    std::vector<std::unique_ptr<PipedProcess>> cleanProcesses;
    std::vector<long long> endClocks;  // the wall clock at which each process was seen to end, ms
    // Event::Hostile: the honest processes' peak memory, KiB, at their first frame and at their end.
    std::vector<long long> firstPeakKiB, lastPeakKiB;
    std::string hostileDone;  // the hostile member's last line
    int32_t removed = -1;     // Event::Silent: the process the lobby's owner removed
    size_t removedFrames = 0;  // and the frames it ran before it was stopped
    // Event::Hostile: the harness's own work beside the game, and what it found.
    std::thread outside;
    std::atomic<bool> stopOutside{false};
    std::atomic<int> attackTaken{0}, attackTooFast{0}, attackOther{0};
    std::vector<int> slowPage;  // the slow page client's open connections
    uint16_t pagePort = 0;
    std::string pageAnswer;
    double pageSeconds = -1;
    bool newcomerLoggedOn = false;
    double newcomerSeconds = -1;
    double serviceCpuAtStart = -1, serviceCpuShare = -1;
    std::chrono::steady_clock::time_point serviceClockAtStart;
    std::chrono::steady_clock::time_point playStarted;  // when the case started its processes
    long long endFrame = -1;  // the level's last frame, as the first survivor tells it
};

TEST_P(MultiplayerGame, AllPlayTheSameGame) {
    Play();
    if (HasFatalFailure())
        return;
    Check();
}

std::string CaseName(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

// The cases CI runs: a few minutes on two cores.
INSTANTIATE_TEST_SUITE_P(Ci, MultiplayerGame,
                         ::testing::Values(Scenario{"TwoLoss20Delay150", 2, "loss=20,delay=150,jitter=10"},
                                           Scenario{"FourLoss20Delay150", 4, "loss=20,delay=150,jitter=10"},
                                           Scenario{"ThreePause", 3, "", Event::Pause},
                                           Scenario{"ThreeKill", 3, "", Event::Kill},
                                           Scenario{"ThreeSilentRemoved", 3, "", Event::Silent},
                                           Scenario{"ThreeStranger", 3, "", Event::Stranger},
                                           Scenario{"TwoLong", 2, "", Event::None, false, kLongGameSeconds},
                                           Scenario{"TwoBuildsLoss20Delay150", 2, "loss=20,delay=150,jitter=10",
                                                    Event::None, false, kLongGameSeconds, true}),
                         CaseName);

// Two honest players and a member of their lobby that means harm: the
// harness's peer program, in each of its modes. The game goes on in step,
// drops him on the same frame on both, or tells both that it parted.
constexpr Scenario HostileCase(const char* name, const char* mode, Scenario::Outcome outcome,
                               const char* outside = "", int32_t killedHonest = -1, bool honestOtherBuild = false) {
    Scenario scenario{name, 3, "", Event::Hostile};
    scenario.hostile = mode;
    scenario.outcome = outcome;
    scenario.outside = outside;
    scenario.killedHonest = killedHonest;
    scenario.honestOtherBuild = honestOtherBuild;
    return scenario;
}
INSTANTIATE_TEST_SUITE_P(
    Hostile, MultiplayerGame,
    ::testing::Values(HostileCase("FloodsFragments", "flood", Scenario::Outcome::PlaysOn),
                      HostileCase("ForgesDepartures", "forge", Scenario::Outcome::PlaysOn),
                      HostileCase("SendsOthersRecords", "records", Scenario::Outcome::PlaysOn),
                      HostileCase("ReplaysDatagrams", "replay", Scenario::Outcome::PlaysOn),
                      HostileCase("SealsWithAWrongKey", "wrongkey", Scenario::Outcome::Dropped),
                      HostileCase("FallsSilent", "silence", Scenario::Outcome::Dropped),
                      HostileCase("Equivocates", "equivocate", Scenario::Outcome::OutOfSync),
                      // Against the optimised build's games, whose memory bound is a player's.
                      HostileCase("FloodsChat", "chat", Scenario::Outcome::PlaysOn, "", -1, true),
                      HostileCase("SpamsInvitations", "along", Scenario::Outcome::PlaysOn, "invite"),
                      HostileCase("RegistersNewUsers", "along", Scenario::Outcome::PlaysOn, "register"),
                      HostileCase("HoldsSixtyFourLogOns", "along", Scenario::Outcome::PlaysOn, "hold"),
                      HostileCase("ChurnsTheGamesLobby", "along", Scenario::Outcome::PlaysOn, "churn"),
                      HostileCase("KeepsPageRequestsOpen", "along", Scenario::Outcome::PlaysOn, "page"),
                      HostileCase("FlapsItsEndpointAndShowsItsTokenFromAnotherHost", "token",
                                  Scenario::Outcome::PlaysOn),
                      HostileCase("WithholdsDepartureWords", "along", Scenario::Outcome::Dropped, "", 1)),
    CaseName);

// Eight processes: every core the machine has, so it runs alone.
INSTANTIATE_TEST_SUITE_P(Heavy, MultiplayerGame, ::testing::Values(Scenario{"Eight", 8}), CaseName);

// The rest of the table.
INSTANTIATE_TEST_SUITE_P(Full, MultiplayerGame,
                         ::testing::Values(Scenario{"Two", 2}, Scenario{"Four", 4},
                                           Scenario{"EightLong", 8, "", Event::None, false, kLongGameSeconds},
                                           Scenario{"TwoLoss5", 2, "loss=5"},
                                           Scenario{"TwoLoss20", 2, "loss=20"},
                                           Scenario{"FourLoss20", 4, "loss=20"},
                                           Scenario{"TwoDelay30", 2, "delay=30,jitter=10"},
                                           Scenario{"TwoDelay80", 2, "delay=80,jitter=10"},
                                           Scenario{"TwoDelay150", 2, "delay=150,jitter=10"},
                                           Scenario{"ThreeDuplicate10", 3, "dup=10"},
                                           Scenario{"ThreeReorder10", 3, "reorder=10"},
                                           Scenario{"ThreeLoss50OneLink", 3, "loss=50", Event::None, true},
                                           Scenario{"ThreeFirstReliableLoss10", 3, "firstloss=10"},
                                           Scenario{"FourKillTwo", 4, "", Event::KillTwo}),
                         CaseName);

}  // namespace
