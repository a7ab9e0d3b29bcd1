// Two complete simulations of the game (play state, units, physics, scripts),
// each a process of the manual-clock program, play the same built-in level
// from the same recorded input; their gameplay state hashes must agree on
// every frame. Where they part, the message names the first frame and the
// first object that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/level_collection.h"
#include "game/playstate.h"
#include "game/state_hash.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hash_log_diff.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tools/databuild/generated.h"
#include "tools/databuild/level_files.h"

namespace {

constexpr int32_t kPlayFrames = 1800;            // frames of play both runs must hold
constexpr int32_t kRunFrames = kPlayFrames + 60;  // loading takes a few main-loop frames
// Recorded input counts every input poll, the start-up's logo and loading
// screen (about 270 of them) before play included.
constexpr int32_t kInputFrames = kRunFrames + 400;
constexpr uint32_t kInputSeed = 7;
constexpr float kLeastTravel = 150.0f;  // world units the steered unit must get away from its start
constexpr int32_t kPilotPasses = 5000;   // the most a pilot's run may take to win its level
constexpr int32_t kStallPasses = 45;     // passes the replay holds before the level's first frame
// The replay's lockstep queue holds the frame after this one for some passes,
// in the middle of play: no frame runs, and none of those passes may draw
// from the gameplay generator, or the runs would part.
constexpr uint32_t kHoldFrame = 150;
constexpr int32_t kHeldPasses = 40;
// Both runs pause in the middle of play, as the game's own pause does: a
// single-player pause draws from the gameplay generator on every paused
// pass, so runs agree after it only when they paused alike.
constexpr int32_t kPauseFrame = 240;
constexpr int32_t kPausePasses = 30;

struct LevelCase {
    std::string sequence;
    std::string level;
};

void PrintTo(const LevelCase& level, std::ostream* out) { *out << level.sequence << "/" << level.level; }

// The built-in sequences the data builder makes; a test below checks that
// the data set holds no other. The main menu's background level is not among
// them: the main menu plays it behind its pages, and a play state cannot ask
// for it (KELTO_PLAY_LEVEL takes any name but the built-in sequences' for one
// of the user's own).
const char* const kSequences[] = {"Basics", "Outer Reach"};
// The built-in multiplayer sequence, played between processes elsewhere and
// compared between builds here.
const char* const kMultiplayerSequence = "Skirmish";

std::vector<LevelCase> BuiltInLevels() {
    std::vector<LevelCase> levels;
    for (const char* sequence : kSequences)
        for (const std::string& level : BuiltInLevelNames(sequence))
            levels.push_back({sequence, level});
    return levels;
}

std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info) {
    std::string name = info.param.sequence + "_" + info.param.level;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int32_t CountLines(const std::string& text) {
    int32_t lines = 0;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

// What one run of the program leaves behind.
struct SimRun {
    int exitCode = -1;
    std::string hashLog;
    std::string detailLog;
    std::string track;   // "<frame> <x> <y>" of the local unit
    std::string errors;  // its standard error
    std::vector<std::string> log;  // the game's log, line by line
};

// A run of the program on the level in its own folders and store profile,
// with the hash and detail logs and the unit's track, and the settings given.
std::unique_ptr<SimProcess> StartRun(const TempDir& home, const char* name, const LevelCase& level,
                                     const std::map<std::string, std::string>& settings) {
    const std::string folder = home / name;
    std::filesystem::create_directories(folder + "/documents");
    std::filesystem::create_directories(folder + "/data");
    std::map<std::string, std::string> variables{
        {"KELTO_HEADLESS", "1"},
        {"XDG_DOCUMENTS_DIR", folder + "/documents"},
        {"XDG_DATA_HOME", folder + "/data"},
        {"KELTO_STORE_PROFILE", name},
        {"KELTO_PLAY_LEVEL", level.sequence + "/" + level.level},
        {"KELTO_HASH_LOG", folder + "/hashes.txt"},
        {"KELTO_HASH_DETAIL_LOG", folder + "/detail.txt"},
        {"KELTO_SIM_UNIT_TRACK", folder + "/track.txt"},
    };
    for (const auto& [key, value] : settings)
        variables[key] = value;
    return std::make_unique<SimProcess>(KELTO_SIM_BINARY, variables, folder + "/errors.txt");
}

void FinishRun(const TempDir& home, const char* name, SimProcess& process, SimRun& out) {
    const std::string folder = home / name;
    out.exitCode = process.Wait();
    out.hashLog = ReadText(folder + "/hashes.txt");
    out.detailLog = ReadText(folder + "/detail.txt");
    out.track = ReadText(folder + "/track.txt");
    out.errors = ReadText(folder + "/errors.txt");
    out.log = ReadRunLog(folder + "/documents");
}

// Both runs of the level at once from the input files given.
void RunPair(const TempDir& home, const LevelCase& level, const std::string inputs[2], SimRun out[2]) {
    const char* names[2] = {"first", "second"};
    std::unique_ptr<SimProcess> processes[2];
    for (int32_t i = 0; i < 2; ++i)
        processes[i] = StartRun(home, names[i], level,
                                {{"KELTO_INPUT_SCRIPT", inputs[i]}, {"KELTO_QUIT_AFTER_FRAMES", std::to_string(kRunFrames)}});
    for (int32_t i = 0; i < 2; ++i)
        FinishRun(home, names[i], *processes[i], out[i]);
}

int32_t Occurrences(const std::string& text, const std::string& part) {
    int32_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

// The lines of a text that start with a prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// A hash log's marks of passes that ran no frame, and its ran frames.
std::vector<std::string> UnrunMarks(const std::string& hashLog) {
    std::istringstream lines(hashLog);
    std::vector<std::string> marks;
    for (std::string line; std::getline(lines, line);)
        if (IsUnrunMark(line))
            marks.push_back(line);
    return marks;
}

std::string RanFrames(const std::string& hashLog) {
    std::istringstream lines(hashLog);
    std::string ran;
    for (std::string line; std::getline(lines, line);)
        if (!IsUnrunMark(line))
            ran += line + "\n";
    return ran;
}

// The passes the pilot's run lasted, from the last line of its recording.
int32_t PilotPasses(const std::string& recording) {
    const size_t at = recording.rfind("# passes ");
    return at == std::string::npos ? 0 : std::atoi(recording.c_str() + at + 9);
}

// How far the unit got from where the track starts, in world units.
float GreatestTravel(const std::string& track) {
    const std::vector<TrackPoint> points = ParseUnitTrack(track);
    float greatest = 0.0f;
    for (const TrackPoint& point : points)
        greatest = std::max(greatest, std::hypot(point.x - points.front().x, point.y - points.front().y));
    return greatest;
}

// The frame hashes of a detail log's headers must be the hash log's lines.
std::string HeadersAsHashLog(const std::string& detail) {
    std::istringstream lines(detail);
    std::string line, out;
    while (std::getline(lines, line))
        if (line.rfind("frame ", 0) == 0)
            out += line.substr(6) + "\n";
    return out;
}

// Builds made otherwise (the other compiler, the optimised game build) play
// the same levels: with KELTO_CROSS_BUILD_HASHES naming a folder and
// KELTO_CROSS_BUILD=write, each level's hash and detail logs are kept there;
// with KELTO_CROSS_BUILD=compare, this build's logs must equal the kept ones
// frame by frame. CI writes them from the clang build, then compares the
// optimised g++ game build's and the g++ sanitizer build's with them, so
// lockstep peers built any of these ways are shown to agree.
enum class CrossMode { None, Write, Compare, Bad };

CrossMode CrossBuildMode() {
    const char* folder = std::getenv("KELTO_CROSS_BUILD_HASHES");
    const char* mode = std::getenv("KELTO_CROSS_BUILD");
    if (!folder || !*folder || !mode || !*mode)
        return CrossMode::None;
    if (std::string(mode) == "write")
        return CrossMode::Write;
    return std::string(mode) == "compare" ? CrossMode::Compare : CrossMode::Bad;
}

std::string CompareWithOtherBuild(const std::string& caseName, const SimRun& run) {
    const CrossMode mode = CrossBuildMode();
    if (mode == CrossMode::Bad)
        return "KELTO_CROSS_BUILD is neither write nor compare";
    const std::string folder = std::getenv("KELTO_CROSS_BUILD_HASHES");
    const std::string base = folder + "/" + caseName;
    if (mode == CrossMode::Write) {
        std::filesystem::create_directories(folder);
        WriteText(base + ".hashes.txt", run.hashLog);
        WriteText(base + ".detail.txt", run.detailLog);
        return "";
    }
    if (!std::filesystem::exists(base + ".hashes.txt"))
        return "the other build left no hash log for this level in " + folder;
    const std::string kept = ReadText(base + ".hashes.txt");
    if (kept.empty() || run.hashLog.empty())
        return "a hash log to compare is empty";
    const std::string message =
        DescribeRunDifference(kept, run.hashLog, ReadText(base + ".detail.txt"), run.detailLog);
    std::printf("compared with the other build: %s\n", message.empty() ? "the same" : "they part");
    return message;
}

class LockstepDeterminism : public ::testing::TestWithParam<LevelCase> {};

// Every built-in level, steered by a pilot that reads the level (its walls,
// checkpoints, hazards and exit) in the first run, which records its keys;
// the second run plays the recording back, after a stall, with its lockstep
// queue held in the middle of play, and on a skewed clock. Both pause in the
// middle of play. Both must reach every checkpoint,
// lose the unit where the pilot did (once on purpose where a loss restarts
// the level and something can end the unit) and restart where it did, win
// the level, and agree on every frame they ran.
TEST_P(LockstepDeterminism, TwoSimulationsOfTheLevelAgreeOnEveryFrame) {
    const LevelCase& level = GetParam();
    TempDir home;
    const std::string steering = home / "steering.txt";
    SimRun runs[2];
    const auto started = std::chrono::steady_clock::now();
    const std::string pause = std::to_string(kPauseFrame) + " " + std::to_string(kPausePasses);
    auto pilot = StartRun(home, "first", level,
                          {{"KELTO_SIM_PILOT", steering},
                           {"KELTO_SIM_PAUSE", pause},
                           {"KELTO_QUIT_AFTER_FRAMES", std::to_string(kPilotPasses)}});
    FinishRun(home, "first", *pilot, runs[0]);
    ASSERT_EQ(runs[0].exitCode, 0) << runs[0].errors;
    const std::string recording = ReadText(steering);
    const int32_t passes = PilotPasses(recording);
    ASSERT_GT(passes, 0) << recording;
    // The second run stalls before the level's first frame and in the
    // middle of play, and runs on a skewed wall clock: the keys, keyed to
    // frames of play, still reach the same frames.
    const std::string stall =
        std::to_string(kStallPasses) + " " + std::to_string(kHoldFrame) + " " + std::to_string(kHeldPasses);
    auto replay = StartRun(home, "second", level,
                           {{"KELTO_INPUT_SCRIPT", steering},
                            {"KELTO_SIM_STALL", stall},
                            {"KELTO_SIM_PAUSE", pause},
                            {"KELTO_QUIT_AFTER_FRAMES", std::to_string(passes + kStallPasses + kHeldPasses)}});
    FinishRun(home, "second", *replay, runs[1]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const float travel = GreatestTravel(runs[0].track);
    std::printf("%s/%s: two runs of %d passes in %.1f s, %d frames of play; %d key changes; the unit got %.0f "
                "units away from its start\n",
                level.sequence.c_str(), level.level.c_str(), passes, seconds, CountLines(RanFrames(runs[0].hashLog)),
                Occurrences(recording, " key "), double(travel));

    // The unit is lost where something can end it and a loss restarts the
    // level, and both runs restart it at the checkpoints the pilot's run did.
    const int32_t losses = Occurrences(recording, "# lost on frame ");
    if (recording.find("# nothing in the level can end the unit\n") != std::string::npos ||
        recording.find("# a loss ends the level") != std::string::npos)
        EXPECT_EQ(losses, 0) << recording;
    else
        EXPECT_GE(losses, 1) << "the unit was never lost\n" << recording;
    std::vector<std::string> restarts;
    for (const std::string& line : LinesStartingWith(recording, "# restarts at checkpoint "))
        restarts.push_back("Restart at checkpoint " + line.substr(25));
    EXPECT_EQ(int32_t(restarts.size()), losses) << recording;
    // Every checkpoint of the level is reached, and the level start's.
    const std::vector<std::string> held = LinesStartingWith(recording, "# checkpoints ");
    ASSERT_EQ(held.size(), 1u) << recording;
    const int32_t checkpoints = std::atoi(held.front().c_str() + 14);
    EXPECT_EQ(Occurrences(recording, "# reached checkpoint on frame "), checkpoints) << recording;
    for (const SimRun& run : runs) {
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Level end: won"), 1) << ::testing::PrintToString(run.log);
        EXPECT_EQ(LinesStartingWith(run.log, "Restart at checkpoint "), restarts) << ::testing::PrintToString(run.log);
        const std::vector<std::string> saved = LinesStartingWith(run.log, "Checkpoint ");
        EXPECT_EQ(int32_t(saved.size()), checkpoints + 1) << ::testing::PrintToString(run.log);
        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_EQ(saved[i].rfind("Checkpoint " + std::to_string(i + 1) + " at ", 0), 0u) << saved[i];
    }
    // Both paused in the middle of play on the same frame; the replay also
    // held before the first frame, and its queue held the frame after
    // kHoldFrame, marked as passes that drew nothing.
    const std::vector<std::string> paused = UnrunMarks(runs[0].hashLog), replayUnrun = UnrunMarks(runs[1].hashLog);
    ASSERT_EQ(int32_t(paused.size()), kPausePasses) << "the pause did not hold";
    EXPECT_EQ(paused.front(), std::to_string(kPauseFrame) + " paused");
    ASSERT_EQ(int32_t(replayUnrun.size()), kStallPasses + kHeldPasses + kPausePasses) << "the stalls did not hold";
    std::vector<std::string> replayPaused, replayHeld;
    for (auto mark = replayUnrun.begin() + kStallPasses; mark != replayUnrun.end(); ++mark)
        (mark->ends_with(" stalled") ? replayHeld : replayPaused).push_back(*mark);
    EXPECT_EQ(replayPaused, paused);
    EXPECT_EQ(replayHeld, std::vector<std::string>(size_t(kHeldPasses), std::to_string(kHoldFrame) + " stalled"));
    EXPECT_EQ(DescribeRunDifference(runs[0].hashLog, runs[1].hashLog, runs[0].detailLog, runs[1].detailLog), "");
    const RanFrameComparison compared = CompareRanFrames(runs[0].hashLog, runs[1].hashLog);
    EXPECT_EQ(compared.pausedApartAt, "");
    EXPECT_EQ(int32_t(compared.comparedFrames), CountLines(RanFrames(runs[0].hashLog))) << "not every frame was compared";
    EXPECT_EQ(CountLines(RanFrames(runs[1].hashLog)), CountLines(RanFrames(runs[0].hashLog)));
    EXPECT_EQ(HeadersAsHashLog(runs[0].detailLog), RanFrames(runs[0].hashLog)) << "the detail log tells another frame hash";
    EXPECT_GE(travel, kLeastTravel) << "the input did not steer the unit";
    EXPECT_TRUE(recording.find("# touched a wall") != std::string::npos ||
                recording.find("# no wall in the level") != std::string::npos)
        << "the pilot never reached a wall";
}

INSTANTIATE_TEST_SUITE_P(BuiltInLevels, LockstepDeterminism, ::testing::ValuesIn(BuiltInLevels()), CaseName);

class LockstepDeterminismAcrossBuilds : public ::testing::TestWithParam<LevelCase> {};

// One run of each level as the first run above plays it (the pilot steering,
// the pause in mid-play), and of the multiplayer arena, which has no exit
// for a pilot, from seeded steering: its hash and detail logs are kept for,
// or compared with, another build's (KELTO_CROSS_BUILD above).
TEST_P(LockstepDeterminismAcrossBuilds, TheOtherBuildPlaysEveryFrameAlike) {
    if (CrossBuildMode() == CrossMode::None)
        GTEST_SKIP() << "no other build to compare with: KELTO_CROSS_BUILD (write or compare) and "
                        "KELTO_CROSS_BUILD_HASHES are not set (tools/dev.sh test sets them)";
    const LevelCase& level = GetParam();
    TempDir home;
    std::map<std::string, std::string> settings;
    if (level.sequence == kMultiplayerSequence) {
        const std::string steering = home / "steering.txt";
        WriteText(steering, MakeSteeringInputScript(kInputFrames, kInputSeed));
        settings = {{"KELTO_INPUT_SCRIPT", steering}, {"KELTO_QUIT_AFTER_FRAMES", std::to_string(kRunFrames)}};
    } else {
        settings = {{"KELTO_SIM_PILOT", home / "steering.txt"},
                    {"KELTO_SIM_PAUSE", std::to_string(kPauseFrame) + " " + std::to_string(kPausePasses)},
                    {"KELTO_QUIT_AFTER_FRAMES", std::to_string(kPilotPasses)}};
    }
    SimRun run;
    auto process = StartRun(home, "first", level, settings);
    FinishRun(home, "first", *process, run);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_GT(CountLines(RanFrames(run.hashLog)), kPauseFrame) << "the level was played";
    EXPECT_EQ(CompareWithOtherBuild(CaseName({level, 0}), run), "");
}

std::vector<LevelCase> LevelsAcrossBuilds() {
    std::vector<LevelCase> levels = BuiltInLevels();
    levels.push_back({kMultiplayerSequence, "Crossing"});
    return levels;
}

INSTANTIATE_TEST_SUITE_P(BuiltInLevels, LockstepDeterminismAcrossBuilds, ::testing::ValuesIn(LevelsAcrossBuilds()), CaseName);

// Every sequence the data set holds is played above.
TEST(LockstepDeterminismLevels, EveryBuiltInSequenceIsPlayed) {
    std::vector<GeneratedFile> files;
    ASSERT_TRUE(AppendLevelFiles(files));
    std::vector<std::string> built;
    const std::string prefix = "LevelCollections\\";
    for (const GeneratedFile& file : files)
        if (file.name.rfind(prefix, 0) == 0)
            built.push_back(file.name.substr(prefix.size(), file.name.size() - prefix.size() - 4));
    std::vector<std::string> played(std::begin(kSequences), std::end(kSequences));
    played.push_back(kMainMenuCollectionName);
    // The multiplayer sequence is played between game processes (tests/game/multiplayer_start_test.cpp).
    played.push_back(kMultiplayerSequence);
    std::sort(built.begin(), built.end());
    std::sort(played.begin(), played.end());
    EXPECT_EQ(built, played);
    for (const char* sequence : kSequences)
        EXPECT_FALSE(BuiltInLevelNames(sequence).empty()) << sequence;
}

// The comparison is not vacuous: two runs whose recorded input parts at one
// frame are told apart on the frame of play that input reaches, by the
// steered unit.
TEST(LockstepDeterminismHarness, NamesTheFrameAndObjectWhereTwoInputsPart) {
    TempDir home;
    const std::string steering = MakeSteeringInputScript(kInputFrames, kInputSeed);
    constexpr int32_t kPartFrame = 700;  // of the recorded input
    // The second run holds the same keys, and from the frame on also the
    // arrow opposite to the one then held, which stops the unit.
    std::istringstream lines(steering);
    std::string line;
    int32_t heldArrow = 0;
    std::string planted;
    bool added = false;
    while (std::getline(lines, line)) {
        if (line.rfind("kelto-input", 0) != 0) {
            int32_t frame = 0, key = 0;
            char command[8] = {}, state[8] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %7s %d %7s", &frame, command, &key, state), 4) << line;
            if (!added && frame >= kPartFrame) {
                const int32_t opposite = heldArrow == 200   ? 208
                                         : heldArrow == 208 ? 200
                                         : heldArrow == 205 ? 203
                                                            : 205;
                planted += std::to_string(kPartFrame) + " key " + std::to_string(opposite) + " down\n";
                added = true;
            }
            if (frame < kPartFrame && std::string(state) == "down" && key != 56 && key != 29)
                heldArrow = key;
        }
        planted += line + "\n";
    }
    ASSERT_TRUE(added);
    const std::string inputs[2] = {home / "steering.txt", home / "planted.txt"};
    WriteText(inputs[0], steering);
    WriteText(inputs[1], planted);
    SimRun runs[2];
    RunPair(home, {"Basics", BuiltInLevelNames("Basics").front()}, inputs, runs);
    for (const SimRun& run : runs)
        ASSERT_EQ(run.exitCode, 0) << run.errors;

    const HashLogDifference first = FirstDifferentLine(runs[0].hashLog, runs[1].hashLog);
    ASSERT_TRUE(first.found);
    const int32_t frame = std::stoi(first.frame);
    // Not before the input parts (play starts after the start-up's input
    // polls), and not from the start, as two runs that never agreed would.
    EXPECT_LE(frame, kPartFrame);
    EXPECT_GT(frame, kPartFrame / 2);
    const std::string message =
        DescribeRunDifference(runs[0].hashLog, runs[1].hashLog, runs[0].detailLog, runs[1].detailLog);
    EXPECT_NE(message.find("frame " + first.frame + ": unit 0 "), std::string::npos) << message;
    std::printf("%s\n", message.c_str());
}

// The harness's stall and pause settings are bounded: a value that is not
// one of their forms ends the run at once with the setting named, before
// anything is played.
TEST(LockstepDeterminismHarness, RefusesStallAndPauseSettingsOutsideTheirForms) {
    struct Case {
        const char* variable;
        std::string value;
    };
    const Case cases[] = {
        {"KELTO_SIM_STALL", "-5"},
        {"KELTO_SIM_STALL", "5 150"},
        {"KELTO_SIM_STALL", "5 150 40 1"},
        {"KELTO_SIM_STALL", "5  150 40"},
        {"KELTO_SIM_STALL", "5 150 100001"},
        {"KELTO_SIM_STALL", std::string(4000, '1')},
        {"KELTO_SIM_PAUSE", "240"},
    };
    TempDir home;
    // All at once: the program's start is what costs.
    std::vector<std::unique_ptr<SimProcess>> processes;
    const auto errorFile = [&](size_t i) { return home / ("errors" + std::to_string(i) + ".txt"); };
    for (size_t i = 0; i < std::size(cases); ++i)
        processes.push_back(std::make_unique<SimProcess>(
            KELTO_SIM_BINARY,
            std::map<std::string, std::string>{{"KELTO_HEADLESS", "1"}, {cases[i].variable, cases[i].value}},
            errorFile(i)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].variable) + "=" + cases[i].value.substr(0, 40));
        const int code = processes[i]->Wait();
        const std::string errors = ReadText(errorFile(i));
        EXPECT_EQ(code, 1) << errors;
        EXPECT_EQ(errors.rfind(std::string(cases[i].variable) + ": not ", 0), 0u) << errors;
    }
}

// The detail log beside the hash log: one header per frame with the frame's
// hash, then one line per object; a detail file that cannot be made is said
// and leaves the hash log going.
TEST(LockstepDeterminismDetailLog, HeadsEachFrameWithTheHashLogsLineAndFailsAlone) {
    TempDir home;
    std::unique_ptr<CStateHashLog> log(CStateHashLog::Open(home / "hashes.txt"));
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->OpenDetail(home / "no such folder/detail.txt"));
    CPlaystate play;
    play.frameNumber = 7;
    log->WriteFrame(play);
    EXPECT_FALSE(log->HasFailed());

    ASSERT_TRUE(log->OpenDetail(home / "detail.txt"));
    play.frameNumber = 8;
    log->WriteFrame(play);
    log.reset();
    const std::string hashes = ReadText(home / "hashes.txt");
    const std::string detail = ReadText(home / "detail.txt");
    EXPECT_EQ(CountLines(hashes), 2);
    EXPECT_EQ(HeadersAsHashLog(detail), hashes.substr(hashes.find('\n') + 1));
    EXPECT_NE(detail.find("\nlevel\t"), std::string::npos) << detail;
    EXPECT_NE(detail.find("\ngenerator\t"), std::string::npos) << detail;
}

}  // namespace
