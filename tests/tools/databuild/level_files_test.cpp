#include "tools/databuild/level_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/container.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/sensor_record.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

namespace {

class LevelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AppendLevelFiles(files));
        OsCreateDirectories(dir / "parts");
    }
    // The entry of the sequence's container; empty when it is missing.
    std::vector<uint8_t> Entry(const std::string& sequence, const std::string& entry) {
        const std::string container = dir / (sequence + ".rcf");
        for (const GeneratedFile& file : files)
            if (file.name == "LevelCollections\\" + sequence + ".rcf")
                OsWriteFile(container, file.bytes.data(), file.bytes.size());
        std::vector<uint8_t> bytes;
        OsReadFile(reader.ReadContainer(container, entry.c_str()), bytes);
        reader.DeleteParts();
        return bytes;
    }

    TempDir dir;
    std::vector<GeneratedFile> files;
    CContainer reader{dir / "parts"};
};

}  // namespace

TEST_F(LevelFilesTest, SequencesHoldTheirLevelsAndBuiltInIdentity) {
    const struct {
        const char* name;
        std::vector<std::string> levels;
    } sequences[] = {
        {"Basics", {"Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4", "Lesson 5"}},
        {"Outer Reach", {"Mission 1", "Mission 2", "Mission 3", "Mission 4", "Mission 5", "Bonus Level"}},
        {"MainMenu", {"Background"}},
    };
    for (const auto& sequence : sequences) {
        EXPECT_EQ(BuiltInLevelNames(sequence.name), sequence.levels);
        const std::vector<uint8_t> bytes = Entry(sequence.name, "Sequence.seq");
        CLevelCollection collection(sequence.name);
        ASSERT_EQ(collection.ReadSequenceBytes(bytes), 61) << sequence.name;
        EXPECT_EQ(collection.identity, std::string("2") + sequence.name);
        EXPECT_EQ(collection.builtIn, 1u);
        EXPECT_EQ(collection.GetDisplayName(), sequence.name);
        ASSERT_EQ(collection.GetLevelCount(), int32_t(sequence.levels.size()));
        for (int32_t i = 0; i < collection.GetLevelCount(); ++i)
            EXPECT_EQ(collection.FindLevel(sequence.levels[size_t(i)].c_str()), i);
    }
}

TEST_F(LevelFilesTest, EveryLevelIsCheckedAndListsItsStartUpScript) {
    for (const char* sequence : {"Basics", "Outer Reach", "MainMenu"}) {
        for (const std::string& level : BuiltInLevelNames(sequence)) {
            const std::vector<uint8_t> file = Entry(sequence, level + "\\" + level + ".lvl");
            ASSERT_FALSE(file.empty()) << level;
            ByteReader reader(file);
            LevelHeader header;
            ReadLevelHeader(reader, header);
            EXPECT_EQ(header.version, kLevelFileVersion) << level;
            EXPECT_EQ(header.checkPassed, 1) << level;
            EXPECT_EQ(header.maxPlayers, 1) << level;

            std::vector<std::string> scripts;
            EXPECT_TRUE(ParseScriptList(Entry(sequence, level + "\\scripts.inf"), scripts));
            EXPECT_EQ(scripts, std::vector<std::string>{"Startup.txt"}) << level;
            EXPECT_FALSE(Entry(sequence, level + "\\Startup.txt").empty()) << level;
        }
    }
}

TEST_F(LevelFilesTest, TheSameBytesOnEveryRun) {
    std::vector<GeneratedFile> again;
    ASSERT_TRUE(AppendLevelFiles(again));
    ASSERT_EQ(again.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(again[i].name, files[i].name);
        EXPECT_TRUE(again[i].bytes == files[i].bytes) << files[i].name;
    }
}
