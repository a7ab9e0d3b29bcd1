// The builder asks the editor's critical level check about every level it
// compiles: the "check passed" byte is the check's answer, and a level that
// fails a critical rule stops the build with its file, line and rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/byte_reader.h"
#include "files/level_header.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/level_check_run.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace {

// A single-player level with a field wall around its start; line 1 is the
// header, the start stands on line 6 and the wall's corners on 9 to 12.
constexpr const char* kGoodLevel = R"(header
  Death Handling: Load Checkpoint
preset: Field
  type: Wall
  Geometry: Platform
start: Player
  place: 0 0
wall: Field
  corner: -500 -300
  corner: 500 -300
  corner: 500 300
  corner: -500 300
)";

// Must match the end of kGoodLevel character for character, since a test cuts the wall out by
// searching for this text.
constexpr const char* kWall =
    "wall: Field\n  corner: -500 -300\n  corner: 500 -300\n  corner: 500 300\n  corner: -500 300\n";

// Replaces the first occurrence and no later one. A text that is not found fails the test and
// comes back unchanged, so a case cannot quietly test the unedited level.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Reads just the header, the first thing in a level file, and ignores the rest.
uint8_t CheckByte(const std::vector<uint8_t>& file) {
    ByteReader reader(file);
    LevelHeader header;
    ReadLevelHeader(reader, header);
    return header.checkPassed;
}

TEST(LevelCheckBuild, TheCheckPassedByteIsWhatTheCriticalCheckFound) {
    const struct {
        const char* what;
        std::string text;
        // Empty when the level passes; else each expected "line: text".
        std::vector<std::string> findings;
    } cases[] = {
        {"a field wall around the start", kGoodLevel, {}},
        {"no level end, a checkpoint: no critical rule",
         kGoodLevel + std::string("element: Checkpoint\n  place: 0 0\n"),
         {}},
        {"no wall at all", Replaced(kGoodLevel, kWall, ""), {"1: No valid field wall found."}},
        {"only a wall without collision",
         Replaced(kGoodLevel, "  Geometry: Platform\n", "  Geometry: Platform\n  Collision: False\n"),
         {"9: No valid field wall found."}},
        {"no start", Replaced(kGoodLevel, "start: Player\n  place: 0 0\n", ""),
         {"1: No Player Spawn set (Singleplayer; Spawn Player at Start)"}},
        {"a start outside the walls", Replaced(kGoodLevel, "  place: 0 0\n", "  place: 900 0\n"),
         {"6: Outside of Level Walls: Player Spawn at 900.00 X / 0.00 Y"}},
        // The wall is no valid field wall then either; the check names the corner before the repeat.
        {"two identical corners",
         Replaced(kGoodLevel, "  corner: -500 300\n", "  corner: -500 300\n  corner: -500 300\n"),
         {"8: No valid field wall found.", "12: Consecutive Identical Node: Field at -500.00 X / 300.00 Y"}},
        {"an element outside the walls", kGoodLevel + std::string("element: Checkpoint\n  place: 2000 0\n"),
         {"13: Outside of Level Walls: Checkpoint at 2000.00 X / 0.00 Y"}},
        {"a multiplayer level lacking team 2's start",
         Replaced(Replaced(kGoodLevel, "  Death Handling: Load Checkpoint\n", "  Max Players: 4\n  Team Modes: 4\n"),
                  "  place: 0 0\n", "  place: 0 0\n  colour: 1\n"),
         {"1: No Player Spawn set (2 Teams, Team 2; Spawn Players at Start)."}},
    };
    // One check object serves all cases, so a level must not influence the answer for the next.
    CriticalLevelCheck check;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CompiledLevel level;
        std::string error;
        const bool passed = CompileLevelDescription("level.txt", c.text, "Small", level, error, check.For("Small"));
        // A level that breaks a rule still yields its file, with the byte at 0. An empty file here
        // means the text did not compile at all, and reading its header would be pointless.
        ASSERT_FALSE(level.file.empty()) << error;
        EXPECT_EQ(CheckByte(level.file), c.findings.empty() ? 1 : 0);
        EXPECT_EQ(passed, c.findings.empty()) << error;
        // Findings are joined by line breaks without one at the end, so the case with two
        // identical corners expects two lines in the order in which they are listed.
        std::string expected;
        for (const std::string& finding : c.findings)
            expected += (expected.empty() ? "" : "\n") + ("level.txt:" + finding) +
                        " (a critical rule of the level check)";
        EXPECT_EQ(error, expected);
    }
}

// The check argument is optional: without it the level compiles, but the byte stays 0 and so never
// claims a check that was not made.
TEST(LevelCheckBuild, WithoutACheckTheLevelIsNotMarkedChecked) {
    CompiledLevel level;
    std::string error;
    ASSERT_TRUE(CompileLevelDescription("level.txt", kGoodLevel, "Small", level, error)) << error;
    EXPECT_EQ(CheckByte(level.file), 0);
}

TEST(LevelCheckBuild, ADescriptionThatSetsTheByteByHandIsRefused) {
    CompiledLevel level;
    std::string error;
    const std::string byHand = Replaced(kGoodLevel, "header\n", "header\n  Check Passed: True\n");
    EXPECT_FALSE(CompileLevelDescription("level.txt", byHand, "Small", level, error));
    // A search backwards from position 0 can match at the start alone, so this tests how the
    // message begins and leaves its end open.
    EXPECT_EQ(error.rfind("level.txt:2: \"Check Passed\" is no longer written by hand", 0), 0u) << error;
}

TEST(LevelCheckBuild, ACheckThatCannotRunFailsTheLevel) {
    CompiledLevel level;
    std::string error;
    // Returns no findings but sets the failure text. An empty list alone would look like a pass,
    // so the failure text has to win and the byte has to stay 0.
    const LevelCheck broken = [](const CompiledLevel&, std::string& failure) {
        failure = "no game";
        return std::vector<LevelFinding>{};
    };
    EXPECT_FALSE(CompileLevelDescription("level.txt", kGoodLevel, "Small", level, error, broken));
    EXPECT_EQ(error, "level.txt: the level check cannot run: no game");
    EXPECT_EQ(CheckByte(level.file), 0);
}

// A sequence whose second level lacks its field wall builds nothing, and the
// level names the rule where it stands.
TEST(LevelCheckBuild, ASequenceWithALevelFailingTheCheckBuildsNothing) {
    TempDir dir;
    const std::string folder = dir / "Trial";
    ASSERT_TRUE(OsCreateDirectories(folder + "/Walled"));
    ASSERT_TRUE(OsCreateDirectories(folder + "/Open"));
    // An ASSERT inside the lambda ends the lambda and not the test.
    auto write = [](const std::string& path, const std::string& text) {
        ASSERT_TRUE(OsWriteFile(path, text.data(), text.size()));
    };
    write(folder + "/sequence.txt", "name: Trial\nlevel: Walled\nlevel: Open\n");
    write(folder + "/Walled/level.txt", kGoodLevel);
    write(folder + "/Open/level.txt", kGoodLevel);
    std::vector<GeneratedFile> files;
    EXPECT_TRUE(AppendLevelFiles(files, dir.path()));
    // Two levels give one generated file, the container of their sequence.
    ASSERT_EQ(files.size(), 1u);

    // The first level stays good, which shows that one bad level is enough to hold back the whole
    // sequence.
    write(folder + "/Open/level.txt",
          Replaced(kGoodLevel, "  Geometry: Platform\n", "  Geometry: Platform\n  Collision: False\n"));
    // Emptied so that the check below proves the failing call added nothing.
    files.clear();
    // AppendLevelFiles returns just success or failure; the reason goes to stderr, so that is
    // captured around the call.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppendLevelFiles(files, dir.path()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(files.empty());
    EXPECT_NE(said.find(folder + "/Open/level.txt:9: No valid field wall found. (a critical rule of the level check)"),
              std::string::npos)
        << said;
}

}  // namespace
