/*
 * Tests how a level collection is recognised and how its files are found and read. Built-in
 * collections are known by name, local ones by a folder under the user's Modding folder, and
 * Workshop ones by the container of an installed item. The small readers underneath report failure
 * through their return value, and the word readers also clear their output. The Workshop cases
 * depend on the online object and the container reader, which are taken away part-way to check the
 * answers without them.
 */
#include <sys/stat.h>

#include <string>

#include "engine/core/byte_writer.h"
#include "files/collection_files.h"
#include "files/level_header.h"
#include "tests/files/workshop_fixture.h"

using CollectionFilesTest = FolderTest;
using WorkshopCollectionTest = WorkshopTest;

TEST(BuiltInCollectionTest, NamesByIndexAndLetterCase) {
    struct Find {
        const char* name;
        int32_t index;
    };
    // This lookup compares the exact name, letter case included, and answers the count of built-in
    // collections for no match, so a result has to be compared with that count before it is used
    // as an index.
    const Find finds[] = {
        {"Basics", 0}, {"Outer Reach", 1}, {"Skirmish", 2}, {"basics", kBuiltInCollectionCount},
        {"Basics.rcf", kBuiltInCollectionCount},    {"", kBuiltInCollectionCount},
        {"Outer", kBuiltInCollectionCount},
    };
    for (const Find& f : finds)
        EXPECT_EQ(FindBuiltInCollection(f.name), f.index) << f.name;

    struct Is {
        const char* name;
        uint32_t withExtension;
        uint32_t answer;
    };
    // Here letter case does not matter, but the flag has to fit: with 1 the name must carry the
    // .rcf extension, with 0 it must not. A prefix such as "Outer" is no match.
    const Is cases[] = {
        {"basics.RCF", 1, 1},
        {"OUTER REACH.rcf", 1, 1},
        {"BASICS", 0, 1},
        {"outer reach", 0, 1},
        {"basics", 1, 0},
        {"Basics.rcf", 0, 0},
        {"Outer", 0, 0},
        {"", 0, 0},
        {"Outer Reach and a name that goes on past thirty-six characters", 0, 0},
        {"Basics\xE4", 0, 0},
    };
    for (const Is& c : cases)
        EXPECT_EQ(IsBuiltInCollectionName(c.name, c.withExtension), c.answer) << c.name << " " << c.withExtension;
}

TEST_F(CollectionFilesTest, ReadFileLastWordTable) {
    const std::string folder = temp / "files";
    // The explicit lengths fix the file sizes, as the three-byte file has to stay one byte short
    // of a word.
    Write(folder + "/three", std::string("\x01\x02\x03", 3));
    Write(folder + "/four", std::string("\x78\x56\x34\x12", 4));
    Write(folder + "/nine", std::string("abcde\x04\x03\x02\x01", 9));
    std::filesystem::create_directories(folder + "/folder");
    // Nobody writes to this pipe, so a blocking open for reading would wait forever; the reader
    // has to turn it down without getting stuck.
    mkfifo((folder + "/pipe").c_str(), 0600);
    struct Case {
        const char* file;
        uint32_t answer;
        uint32_t word;
    };
    // The last four bytes are read with the lowest first: 78 56 34 12 gives 0x12345678. In the
    // nine-byte file the word starts at offset 5, so it need not be aligned.
    const Case cases[] = {
        {"four", 4, 0x12345678u}, {"nine", 4, 0x01020304u}, {"three", 0, 0}, {"missing", 0, 0},
        {"folder", 0, 0},         {"pipe", 0, 0},
    };
    for (const Case& c : cases) {
        // The starting value is neither zero nor an expected word, which shows that a failed read
        // really writes 0.
        uint32_t word = 0xDEADBEEF;
        EXPECT_EQ(ReadFileLastWord(folder + "/" + c.file, word), c.answer) << c.file;
        EXPECT_EQ(word, c.word) << c.file;
    }
    uint32_t word = 7;
    EXPECT_EQ(ReadFileLastWord("", word), 0u);
    EXPECT_EQ(word, 0u);
}

TEST_F(CollectionFilesTest, ReadLevelHeaderFileReadsTheHeaderOnly) {
    LevelHeader written;
    written.spawnProximity = 812.5f;
    written.maxPlayers = 4;
    ByteWriter writer;
    WriteLevelHeader("Intro", writer, written, 1);
    writer.WriteU32(3);  // a section tag and garbage after the header
    writer.WriteU32(0xFFFFFFFF);
    const std::vector<uint8_t>& bytes = writer.GetBytes();
    const std::string path = temp / "Intro.lvl";
    Write(path, std::string(bytes.begin(), bytes.end()));

    LevelHeader header;
    EXPECT_EQ(ReadLevelHeaderFile(path, &header), 1u);
    EXPECT_STREQ(header.levelName, "Intro");
    EXPECT_EQ(header.spawnProximity, 812.5f);
    EXPECT_EQ(header.maxPlayers, 4);

    std::filesystem::create_directories(temp / "folder.lvl");
    EXPECT_EQ(ReadLevelHeaderFile("", &header), 0u);
    EXPECT_EQ(ReadLevelHeaderFile(path, nullptr), 0u);
    EXPECT_EQ(ReadLevelHeaderFile(temp / "missing.lvl", &header), 0u);
    EXPECT_EQ(ReadLevelHeaderFile(temp / "folder.lvl", &header), 0u);
}

TEST_F(WorkshopCollectionTest, TheContainerOfAnInstalledItem) {
    // Install returns the path of the container it makes, which is the answer expected for an
    // installed item.
    const std::string container = Install(123, "Caves", {{"Sequence.seq", "1123"}});
    GoOnline();
    auto caves = Workshop("Caves", 123);
    EXPECT_EQ(GetCollectionFilePath(caves.get()), container);

    auto other = Workshop("Caves", 124);
    CLevelCollection local("Caves");
    auto noId = Workshop("Caves", 0);
    // The name becomes part of a path, so one that would climb out of the item's folder gets no
    // path at all, although item 123 is installed.
    auto badName = Workshop("../Caves", 123);
    EXPECT_EQ(GetCollectionFilePath(other.get()), "") << "not installed";
    EXPECT_EQ(GetCollectionFilePath(&local), "") << "not from the Workshop";
    EXPECT_EQ(GetCollectionFilePath(noId.get()), "");
    EXPECT_EQ(GetCollectionFilePath(badName.get()), "");
    EXPECT_EQ(GetCollectionFilePath(nullptr), "");
    // The same collection had a path a moment ago; without the online object the install folder
    // cannot be looked up and the answer is empty.
    g_NetInterface = nullptr;
    EXPECT_EQ(GetCollectionFilePath(caves.get()), "") << "no online object";
}

TEST_F(WorkshopCollectionTest, CollectionHasSequenceTable) {
    const std::string caves = Install(123, "Caves", {{"Sequence.seq", "1123"}, {"Intro.lvl", "level"}});
    Install(124, "Empty", {{"Intro.lvl", "level"}});
    Install(125, "Gone", {{"Sequence.seq", "1125"}});
    // The item stays installed but its container file is gone, so being installed is not enough
    // for a yes.
    std::filesystem::remove(temp / "workshop/125/Gone.rcf");
    GoOnline();
    // The folder is left empty: for a local collection its existence is enough, and no sequence
    // file is looked for.
    std::filesystem::create_directories(userFolder() + "/Modding/Mine");

    CLevelCollection builtIn("Basics");
    builtIn.builtIn = 1;
    CLevelCollection mine("Mine");
    CLevelCollection missingFolder("Missing");
    const auto withSequence = Workshop("Caves", 123);
    const auto withoutSequence = Workshop("Empty", 124);
    const auto gone = Workshop("Gone", 125);
    const auto notInstalled = Workshop("Caves", 999);
    struct Case {
        const char* what;
        const CLevelCollection* collection;
        uint32_t answer;
    };
    const Case cases[] = {
        {"built in", &builtIn, 1},
        {"a local one with its folder", &mine, 1},
        {"a local one without", &missingFolder, 0},
        {"an installed one with its sequence file", withSequence.get(), 1},
        {"a container without the sequence file", withoutSequence.get(), 0},
        {"an installed item whose container is gone", gone.get(), 0},
        {"an item not installed", notInstalled.get(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionHasSequence(c.collection), c.answer) << c.what;
        EXPECT_EQ(PartsLeft(), 0) << c.what;
    }
    EXPECT_EQ(CollectionHasSequence(nullptr), 0u);
    const auto installed = Workshop("Caves", 123);
    game.container = nullptr;
    EXPECT_EQ(CollectionHasSequence(installed.get()), 0u) << "no container reader";

    // The word of a collection is the last word of its container file, so it has to equal a direct
    // read of that path. This works although the container reader was set to null above.
    uint32_t word = 0;
    uint32_t expected = 0;
    EXPECT_EQ(ReadFileLastWord(caves, expected), 4u);
    EXPECT_EQ(ReadCollectionFileWord(installed.get(), word), 4u);
    EXPECT_EQ(word, expected);
    const auto missing = Workshop("Caves", 999);
    EXPECT_EQ(ReadCollectionFileWord(missing.get(), word), 0u);
    EXPECT_EQ(word, 0u);
}
