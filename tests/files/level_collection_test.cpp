/*
 * Checks how a sequence file is read into a level collection. SequenceBytes puts a file together
 * in memory, the fixture writes it to a temporary folder and reads it back, and the tests then
 * look at the fields, names and lookups of the collection. A file starts with its version,
 * followed by blocks that each begin with a tag word. One collection serves a whole test, so a
 * second read also shows whether anything of the first is left.
 */
#include "files/level_collection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// The order of the chained calls is the order of the bytes in the file. Counts and lengths are not
// checked against each other, so broken files can be built as well.
class SequenceBytes {
public:
    SequenceBytes& Word(uint32_t v) {
        // The lowest byte goes first whatever the machine's own order: 39 becomes 39, 0, 0, 0.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(v >> shift));
        return *this;
    }
    SequenceBytes& Text(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    SequenceBytes& Counted(const std::string& text) { return Word(uint32_t(text.size())).Text(text); }
    // The text may have at most 64 characters, since the unsigned subtraction would otherwise wrap
    // round to a huge number of zeros.
    SequenceBytes& Field64(const std::string& text) {
        Text(text);
        bytes.insert(bytes.end(), 64 - text.size(), 0);
        return *this;
    }
    Bytes bytes;
};

class LevelCollectionTest : public ::testing::Test {
protected:
    // Reads the bytes as a sequence file named name.
    uint32_t Read(const Bytes& bytes, const std::string& name = "Seq") {
        // The file on disk has the same name each time, so a later read replaces the earlier file.
        // The name given to the collection is separate from it.
        const std::string path = dir / "Sequence.seq";
        EXPECT_TRUE(OsWriteFile(path, bytes.data(), bytes.size()));
        return collection.ReadSequenceFile(path, name);
    }
    std::string Level(int32_t index) {
        char name[32] = {};
        collection.GetLevelName(index, name, sizeof name);
        return name;
    }

    TempDir dir;
    // Starts with a name of its own, which shows whether a refused read left the collection
    // untouched.
    CLevelCollection collection{"Old"};
};

}  // namespace

TEST_F(LevelCollectionTest, NamesAreCountedTextsFromVersion39AndFixedFieldsBefore) {
    // The words are the version, the tag of the level names and the number of names.
    ASSERT_EQ(Read(SequenceBytes().Word(38).Word(1).Word(2).Field64("First").Field64("Second").bytes), 1u);
    EXPECT_EQ(collection.GetLevelCount(), 2);
    EXPECT_EQ(Level(1), "Second");

    // The empty name is one of the three counted, and it has to be read past for Third to be
    // found. Third then gets index 1, not 2.
    ASSERT_EQ(Read(SequenceBytes().Word(39).Word(1).Word(3).Counted("First").Counted("").Counted("Third").bytes), 1u);
    EXPECT_EQ(collection.GetLevelCount(), 2) << "a name of length 0 adds no level";
    EXPECT_EQ(Level(0), "First");
    EXPECT_EQ(Level(1), "Third");
    EXPECT_EQ(collection.FindLevel("Third"), 1);
    EXPECT_EQ(collection.FindLevel("third"), -1);
}

TEST_F(LevelCollectionTest, EveryBlockIsReadInAnyOrderAndLongTextsAreCut) {
    // Long texts are cut when stored, but the reader still has to step over their full length: 31
    // of these 40 characters are kept, and the next tag stands after all 40.
    const std::string longName(40, 'n');
    const std::string longDescription(1500, 'd');
    // The tags are deliberately out of number order. Nothing is checked for blocks 3 and 6
    // themselves, but passing them by a wrong length would lose the blocks after them.
    const Bytes bytes = SequenceBytes()
                            .Word(39)
                            .Word(2).Counted(longName)
                            .Word(4).Word(0)
                            .Word(3).Counted("skipped")
                            .Word(6).Word(1).Word(2)
                            .Word(77)  // no block: the next word is a tag again
                            .Word(5).Counted("2Basics")
                            .Word(1).Word(1).Counted(std::string(45, 'L'))
                            .Word(0).Counted(longDescription)
                            .bytes;
    ASSERT_EQ(Read(bytes, "Basics.rcf"), 1u);
    EXPECT_EQ(collection.fileName, "Basics") << ".rcf is taken off";
    EXPECT_EQ(collection.displayName, std::string(31, 'n'));
    EXPECT_EQ(collection.singleplayer, 0u);
    EXPECT_EQ(collection.identity, "2Basics");
    // The identity 2Basics goes with the built-in mark here, while 1123 in the next test gives the
    // workshop mark.
    EXPECT_EQ(collection.builtIn, 1u);
    EXPECT_EQ(collection.workshop, 0u);
    EXPECT_EQ(Level(0), std::string(31, 'L'));
    EXPECT_EQ(std::string(collection.description), std::string(1023, 'd'));
}

TEST_F(LevelCollectionTest, AFileEndingInsideABlockKeepsWhatWasRead) {
    SequenceBytes bytes;
    // Five names are promised, and the second claims 200 bytes where only two follow. The cut name
    // is dropped, One stays, and the read still counts as a success.
    bytes.Word(39).Word(1).Word(5).Counted("One").Word(200).Text("Tw");
    ASSERT_EQ(Read(bytes.bytes), 1u);
    EXPECT_EQ(collection.GetLevelCount(), 1);
    EXPECT_EQ(Read(SequenceBytes().Word(39).Word(5).Counted("1123").bytes), 1u);
    EXPECT_EQ(collection.workshop, 1u);
    EXPECT_EQ(collection.GetLevelCount(), 0) << "every read starts from a cleared collection";
}

TEST_F(LevelCollectionTest, RefusedReads) {
    EXPECT_EQ(collection.ReadSequenceFile("", "Seq"), 0u);
    EXPECT_EQ(collection.fileName, "Old") << "an empty path changes nothing";
    // The path is good here; what is refused is the name of 32 characters, one more than the 31
    // that names are cut to elsewhere.
    EXPECT_EQ(Read(SequenceBytes().Word(39).bytes, std::string(32, 'x')), 0u);
    EXPECT_EQ(collection.ReadSequenceFile(dir / "missing.seq", "Seq"), 0u);
    EXPECT_EQ(collection.fileName, "Seq") << "the name is kept even when the file cannot be read";
    ASSERT_TRUE(OsCreateDirectories(dir / "folder.seq"));
    EXPECT_EQ(collection.ReadSequenceFile(dir / "folder.seq", "Seq"), 0u);
    Bytes huge = SequenceBytes().Word(39).bytes;
    huge.resize(kSequenceMaxFileBytes + 1);
    EXPECT_EQ(Read(huge), 0u);
}

TEST_F(LevelCollectionTest, LevelNamesAndUnlockedLevels) {
    ASSERT_EQ(Read(SequenceBytes().Word(39).Word(1).Word(2).Counted("A").Counted("B").bytes), 1u);
    // Room for one character and its terminating zero. The x in the second place shows that the
    // zero was written by the call.
    char small[2] = {'x', 'x'};
    EXPECT_EQ(collection.GetLevelName(0, small, sizeof small), 1u);
    EXPECT_STREQ(small, "A");
    EXPECT_EQ(collection.GetLevelName(2, small, sizeof small), 0u);
    EXPECT_EQ(collection.GetLevelName(0, nullptr, 8), 0u);
    EXPECT_EQ(collection.GetLevelName(0, small, 0), 0u);

    auto* completed = new SequenceName{};
    std::snprintf(completed->text, sizeof completed->text, "%s", "A");
    collection.completedLevels.Add(completed);
    // The collection has two levels, so 2 and 50 lie past its end and give 1, while a negative
    // index gives 0.
    const struct {
        int32_t index;
        uint32_t unlocked;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {50, 1}};  // no header to read: not unlocked
    for (const auto& c : cases)
        EXPECT_EQ(collection.IsLevelUnlocked(c.index), c.unlocked) << c.index;
}
