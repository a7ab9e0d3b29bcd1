/*
 * Exercises loading and rewriting of "progress.bin" against hand-made files in a temporary folder.
 * A file is a version word, a settings block whose size depends on the version, the sequence
 * records and a checksum over all before it. Loading turns the block into settings or, for a
 * missing or damaged file, supplies defaults and writes them anew; rewriting stores settings in
 * the version 6 layout and carries the old records over if the file was intact. Through all of it
 * the player's bytes must survive, in place or as a numbered copy.
 */
#include "files/progress_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/files/progress_bytes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the engine's folders at a temporary directory for each test, so loads, rewrites, numbered
// copies and the log all land there. Load() leaves its two answers in result and reset, which the
// expectations read afterwards.
class ProgressSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SetEngineFolders(dir.path(), dir / "data"); }
    void TearDown() override { SetEngineFolders("", ""); }

    std::string Path(const char* name = "progress.bin") const { return dir / name; }
    void Write(const Bytes& bytes, const char* name = "progress.bin") {
        ASSERT_TRUE(OsWriteFile(Path(name), bytes.data(), bytes.size()));
    }
    // Loads and answers the settings; result and reset go to the fixture.
    ProgressSettings Load() {
        ProgressSettings settings;
        // The 0xAB fill makes a field the load forgot visible, as it is neither 0 nor 1.
        std::memset(&settings, 0xAB, sizeof settings);
        result = LoadProgressSettings(&settings, &reset);
        return settings;
    }
    // A damaged file's progress is lost to the defaults: the answer is 0 so
    // that the player is told, though the fresh file was written.
    void ExpectDefaultsWritten(const ProgressSettings& s, uint32_t answer = 1) {
        // Callers pass Load() as the argument, so result and reset are already set when the body
        // runs.
        EXPECT_EQ(result, answer);
        EXPECT_EQ(reset, 1u);
        EXPECT_EQ(s.version, 6u);
        EXPECT_EQ(s.openSequences[0], 1u);
        EXPECT_EQ(s.openSequences[1], 0u);
        for (uint8_t flag : s.scriptFlags)
            EXPECT_EQ(flag, 0u);
        // Byte 0 is openSequences[0], byte 1 openSequences[1], and the 49 script flags fill bytes
        // 2 to 50.
        Bytes block(51, 0);
        block[0] = 1;
        EXPECT_EQ(ReadAll(Path()), ProgressBytes(6, block)) << "4 + 51 + 4 bytes with its checksum";
    }

    TempDir dir;
    // 99 is no answer the tests expect, so a value that was never set fails them.
    uint32_t result = 99;
    uint32_t reset = 99;
};

}  // namespace

TEST_F(ProgressSettingsTest, BlockSizesByVersion) {
    // Indexed by version: 0 and 7 lie outside the known range and have size 0, while 4 and 5 share
    // 50 bytes, one script flag short of version 6.
    const uint32_t sizes[] = {0, 1, 2, 3, 50, 50, 51, 0};
    for (uint32_t version = 0; version < 8; version++)
        EXPECT_EQ(ProgressSettingsSize(version), sizes[version]) << version;
}

TEST_F(ProgressSettingsTest, WithoutAFileTheDefaultsAreWritten) {
    ExpectDefaultsWritten(Load());
}

// Each version stores a number of open bytes, then script flags. Version 2 has one of each, so {1,
// 1} sets openSequences[0] and scriptFlags[0]; version 3 has two open bytes, so {0, 1, 1} sets
// openSequences[1] and scriptFlags[0]. Version 5 ends at flag 47, and flag 48 must read 0. A
// stored 7 comes back as 1.
TEST_F(ProgressSettingsTest, OlderVersionsFillThePartsFromTheirFirstByte) {
    struct Case {
        uint32_t version;
        Bytes block;
        uint8_t open0, open1, flag0, flag47, flag48;
    } cases[] = {
        {1, {7}, 1, 0, 0, 0, 0},
        {1, {0}, 0, 0, 0, 0, 0},
        {2, {1, 1}, 1, 0, 1, 0, 0},
        {3, {0, 1, 1}, 0, 1, 1, 0, 0},
        {5, Bytes(50, 1), 1, 1, 1, 1, 0},
        {6, Bytes(51, 1), 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes rest = c.block;
        rest.insert(rest.end(), {'r', 'e', 'c', 10});  // a record after the block
        const Bytes file = ProgressBytes(c.version, rest);
        Write(file);
        const ProgressSettings s = Load();
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(reset, 0u);
        EXPECT_EQ(s.version, c.version);
        EXPECT_EQ(s.openSequences[0], c.open0);
        EXPECT_EQ(s.openSequences[1], c.open1);
        EXPECT_EQ(s.scriptFlags[0], c.flag0);
        EXPECT_EQ(s.scriptFlags[47], c.flag47);
        EXPECT_EQ(s.scriptFlags[48], c.flag48);
        EXPECT_EQ(ReadAll(Path()), file) << "reading writes nothing";

        // The rewrite takes the current layout and keeps the records.
        ASSERT_EQ(RewriteProgressSettings(s), 1u);
        // The rewrite must find the records by the old version's block size: in a version 1 file
        // they start at byte 5, and afterwards at 55, which is 4 + 51. The checksum follows their
        // four bytes at 59.
        const Bytes after = ReadAll(Path());
        ASSERT_EQ(after.size(), 4u + 51u + 4u + 4u);
        EXPECT_EQ(after[0], 6u);
        EXPECT_EQ(Bytes(after.begin() + 55, after.begin() + 59), (Bytes{'r', 'e', 'c', 10}));
        EXPECT_EQ(CCrc32::Compute(after.data(), after.size() - 4),
                  uint32_t(after[59] | after[60] << 8 | after[61] << 16 | uint32_t(after[62]) << 24));
    }
}

TEST_F(ProgressSettingsTest, ADamagedFileIsKeptAsTheNextFreeNumberedCopy) {
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"checksum does not match", [] {
             Bytes f = ProgressBytes(6, Bytes(51, 0));
             // One flipped bit in the stored checksum is enough; the block itself stays well
             // formed.
             f.back() ^= 1;
             return f;
         }()},
        {"version 0", ProgressBytes(0, Bytes(51, 0))},
        {"shorter than its block", ProgressBytes(6, Bytes(10, 0))},
        {"two bytes", Bytes{1, 2}},
        {"empty", Bytes{}},
    };
    Write(Bytes{42}, "progress2.bin");  // an older copy, never overwritten
    // Number 2 is taken, so the five cases end up as progress3.bin to progress7.bin. Each round
    // overwrites the fresh defaults the round before left behind.
    uint32_t next = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file);
        ExpectDefaultsWritten(Load(), 0);
        const std::string aside = dir / ("progress" + std::to_string(next++) + ".bin");
        EXPECT_EQ(ReadAll(aside), c.file);
        EXPECT_NE(ReadText(dir / "log.txt").find("kept as " + aside), std::string::npos) << "the log names the copy";
    }
    EXPECT_EQ(ReadAll(Path("progress2.bin")), Bytes{42});
}

// A later version's file is the player's too: it serves nothing here, but
// it is never moved, reset or written over.
TEST_F(ProgressSettingsTest, ANewerVersionsFileIsLeftAsItIsAndTheDefaultsServe) {
    // The checksum is valid here; only the version, one past the current 6, sets this file apart
    // from a readable one.
    const Bytes newer = ProgressBytes(7, Joined({Bytes(60, 1), ProgressRecord("2Basics", 5, {"Lesson 1"})}));
    Write(newer);
    const ProgressSettings s = Load();
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(reset, 0u) << "nothing was written anew";
    EXPECT_EQ(s.version, 6u) << "no upgrade is tried";
    EXPECT_EQ(s.openSequences[0], 1u);
    EXPECT_EQ(s.scriptFlags[0], 0u);
    // The refusal is answered with 0, so a caller can tell that its settings were not stored.
    EXPECT_EQ(RewriteProgressSettings(s), 0u);
    EXPECT_EQ(ReadAll(Path()), newer);
    EXPECT_FALSE(OsFileExists(Path("progress2.bin")));
}

TEST_F(ProgressSettingsTest, ARewriteKeepsADamagedFileAsideAndNeverChecksumsItAnew) {
    Bytes damaged = ProgressBytes(6, Joined({Bytes(51, 0), ProgressRecord("2Basics", 5, {"Lesson 1"})}));
    // The records begin at byte 55 with a length word, so byte 60 lies inside the identity
    // "2Basics". The settings block is intact and only the checksum tells of the damage.
    damaged[60] ^= 0x40;
    Write(damaged);
    ProgressSettings settings = DefaultProgressSettings();
    settings.scriptFlags[2] = 1;
    ASSERT_EQ(RewriteProgressSettings(settings), 1u);
    EXPECT_EQ(ReadAll(Path("progress2.bin")), damaged);
    Bytes block(51, 0);
    block[0] = 1;
    // The first 2 skips the open bytes, the second is the flag's index.
    block[2 + 2] = 1;
    EXPECT_EQ(ReadAll(Path()), ProgressBytes(6, block)) << "the block alone: no record of a damaged file is trusted";
}

TEST_F(ProgressSettingsTest, AFolderInTheFilesPlaceIsMovedAsideToo) {
    ASSERT_TRUE(OsCreateDirectories(Path()));
    ExpectDefaultsWritten(Load(), 0);
    EXPECT_TRUE(OsDirectoryExists(Path("progress2.bin")));
}

TEST_F(ProgressSettingsTest, AFileThatCannotBeWrittenAnswers0AndLosesNothing) {
    // Only the write step fails, as on a full disk. The fault is global, so it is taken away right
    // after the load.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    Load();
    OsSetSaveFault(nullptr);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(OsFileExists(Path()));

    // A damaged file is kept aside before the failed write, never lost.
    const Bytes damaged = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The version word reads 0x04030201, far above 6, yet the file must be put aside as damaged
    // and not left in place like a newer version's.
    Write(damaged);
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    const ProgressSettings s = Load();
    OsSetSaveFault(nullptr);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(ReadAll(Path("progress2.bin")), damaged);
    EXPECT_EQ(s.openSequences[0], 1u) << "the defaults serve in memory";
}

TEST_F(ProgressSettingsTest, ARewriteOfAShortFileKeepsNoRecords) {
    Write(Bytes{6, 0, 0, 0, 1});  // the version word, then less than a block
    // The settings come from the caller alone: the stray 1 in the file, where openSequences[0]
    // would be, must not reach the new block.
    ProgressSettings settings{};
    settings.openSequences[1] = 1;
    ASSERT_EQ(RewriteProgressSettings(settings), 1u);
    Bytes block(51, 0);
    block[1] = 1;
    EXPECT_EQ(ReadAll(Path()), ProgressBytes(6, block));
}
