// The sequence in memory, "Sequence.seq" and "WorkshopItem.txt" in a mod item folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/files/folder_fixture.h"
#include "tests/support/file_bytes.h"

namespace {

// Builds file bytes by hand, without the writer under test, so a test can also form broken files.
// The calls chain on a temporary, which lives until the end of the full statement; copy bytes to
// keep them longer.
class SequenceBytes {
public:
    // Low byte first, the order the file uses: 39 becomes 27 00 00 00 in hexadecimal.
    SequenceBytes& Word(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(v >> shift));
        return *this;
    }
    SequenceBytes& Text(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A length word and then the characters, with no terminator; an empty text is just four zero
    // bytes.
    SequenceBytes& Counted(const std::string& text) { return Word(uint32_t(text.size())).Text(text); }
    // Takes at most 64 characters: the padding length is unsigned and would wrap for a longer
    // text.
    SequenceBytes& Field64(const std::string& text) {
        Text(text);
        bytes.insert(bytes.end(), 64 - text.size(), 0);
        return *this;
    }
    Bytes bytes;
};

// Gives each test a mod item folder "Seq" and a collection of the same name. The collection is a
// member, so it is constructed before SetUp creates the folder.
class SequenceTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        std::filesystem::create_directories(ModItemFolder("Seq"));
    }
    // Reads the bytes as the sequence file of "Seq".
    uint32_t Read(const Bytes& bytes, const std::string& name = "Seq", int32_t* code = nullptr) {
        // The path stays that of "Seq" whatever name is passed, so a test can vary the name alone.
        const std::string path = SequenceFilePath("Seq");
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is
        // recorded and the read still runs.
        EXPECT_TRUE(OsWriteFile(path, bytes.data(), bytes.size()));
        return collection.ReadSequenceFile(path, name, code);
    }
    // Walks the indexes until GetLevelName answers 0. The buffer holds the longest name of 31
    // characters and its terminator.
    std::vector<std::string> Levels() const {
        std::vector<std::string> names;
        char name[32];
        for (int32_t i = 0; collection.GetLevelName(i, name, sizeof name); ++i)
            names.push_back(name);
        return names;
    }
    // Index -1 appends, and the last argument 0 changes the list in memory without saving the
    // file. A failed ASSERT leaves only this helper, not the test that called it.
    void AddLevels(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            ASSERT_EQ(collection.AddLevel(name.c_str(), -1, 0), 1u) << name;
    }
    // A level file of the mod item whose header says how many players it takes
    // and whether it passed the level check.
    void WriteLevel(const std::string& name, int32_t maxPlayers, uint8_t checkPassed, const char* layout = "") {
        // Only a header is written, with no level data after it. An empty layout leaves the level
        // without teams, so maxPlayers alone decides whether it is for one player.
        LevelHeader header;
        header.maxPlayers = maxPlayers;
        header.checkPassed = checkPassed;
        std::snprintf(header.teamLayouts[0], sizeof header.teamLayouts[0], "%s", layout);
        ByteWriter writer;
        WriteLevelHeader(name, writer, header, 0);
        // Building the string from iterators keeps the zero bytes of the header; from a char
        // pointer it would end at the first one.
        Write(ModLevelFilePath("Seq", name), std::string(writer.GetBytes().begin(), writer.GetBytes().end()));
    }
    void WriteWorkshopId(const std::string& content) { Write(WorkshopIdFilePath("Seq"), content); }

    CLevelCollection collection{"Seq"};
};

}  // namespace

// The first word is the version, then come blocks that start with a tag; tag 1 is a level count
// and the names. The second read goes into the same collection, so it also shows that the old
// levels are replaced.
TEST_F(SequenceTest, NamesAreFixedFieldsBeforeVersion39AndCountedTextsFrom39) {
    ASSERT_EQ(Read(SequenceBytes().Word(38).Word(1).Word(2).Field64("First").Field64("Second").bytes), 1u);
    EXPECT_EQ(Levels(), (std::vector<std::string>{"First", "Second"}));

    // The count of 3 includes the empty name: its length word is consumed, and "Third" is still
    // found behind it.
    ASSERT_EQ(Read(SequenceBytes().Word(39).Word(1).Word(3).Counted("First").Counted("").Counted("Third").bytes), 1u);
    EXPECT_EQ(Levels(), (std::vector<std::string>{"First", "Third"})) << "a name of length 0 adds no level";
}

// A text longer than its field is cut in memory, but the reader must step over its full length in
// the file. Of the 70 characters of the first name 31 are kept and 39 skipped; otherwise "Next"
// would be read from the wrong place.
TEST_F(SequenceTest, LongTextsAreCutToTheirFieldsAndTheReaderKeepsItsPlace) {
    const std::string longName(70, 'n');
    const std::string longDisplay(300, 'd');
    const std::string longDescription(1500, 'x');
    ASSERT_EQ(Read(SequenceBytes()
                       .Word(39)
                       .Word(0).Counted(longDescription)
                       .Word(1).Word(2).Counted(longName).Counted("Next")
                       .Word(2).Counted(longDisplay)
                       .Word(4).Word(0)
                       .bytes),
              1u);
    EXPECT_EQ(std::string(collection.description), longDescription.substr(0, 1023));
    EXPECT_EQ(Levels(), (std::vector<std::string>{longName.substr(0, 31), "Next"}));
    EXPECT_EQ(collection.displayName, longDisplay.substr(0, 31));
    EXPECT_EQ(collection.GetDisplayName(), longDisplay.substr(0, 31));
    // Reset leaves 1 in this field, so the 0 has to come from block 4, the last one in the file.
    EXPECT_EQ(collection.singleplayer, 0u) << "the block after the long ones was found";
}

TEST_F(SequenceTest, TagsInAnyOrderUnknownOnesAndLegacyBlocks) {
    ASSERT_EQ(Read(SequenceBytes()
                       .Word(39)
                       .Word(77)                             // unknown: no block, next word is a tag
                       .Word(3).Counted("legacy")            // skipped
                       .Word(6).Word(1).Word(2)              // 8 bytes skipped
                       .Word(5).Counted("2Basics")
                       .Word(1).Word(1).Counted("Lesson 1")
                       .Word(2).Counted("")                  // leaves the display name as it is
                       .bytes),
              1u);
    EXPECT_EQ(Levels(), (std::vector<std::string>{"Lesson 1"}));
    // The first character of an identity gives its kind: 2 marks a built-in sequence, 1 a Workshop
    // item. It is part of the stored text, so "2Basics" has size 7.
    EXPECT_EQ(collection.identity, "2Basics");
    EXPECT_EQ(collection.GetIdBlobSize(), 7u);
    EXPECT_EQ(collection.builtIn, 1u);
    EXPECT_EQ(collection.workshop, 0u);
    EXPECT_EQ(collection.GetDisplayName(), "Seq");
}

// The ending ".rcf" is dropped from the name, and a name of 32 characters or an empty path is
// refused.
TEST_F(SequenceTest, FileNameRulesAndUnreadableFiles) {
    EXPECT_EQ(Read(SequenceBytes().Word(39).bytes, "Packed.rcf"), 1u);
    EXPECT_EQ(collection.fileName, "Packed");

    EXPECT_EQ(Read(SequenceBytes().Word(39).bytes, std::string(32, 'a')), 0u) << "a file name of 32 characters";
    EXPECT_EQ(collection.ReadSequenceFile("", "Seq"), 0u);

    // Code 45 reports a file that cannot be opened. The collection still takes the new name, so
    // after a failure it does not hold the earlier content.
    int32_t code = 0;
    EXPECT_EQ(collection.ReadSequenceFile(temp / "missing.seq", "Gone", &code), 0u);
    EXPECT_EQ(code, 45);
    EXPECT_EQ(collection.fileName, "Gone") << "cleared except for its name";
    EXPECT_EQ(collection.GetLevelCount(), 0);
}

// Version 40 is one above the newest that is read. It is refused with 53 before any level is
// taken, although the rest is well formed; 61 is the code for success.
TEST_F(SequenceTest, ANewerVersionIsRefusedWithItsCode) {
    int32_t code = 0;
    EXPECT_EQ(Read(SequenceBytes().Word(40).Word(1).Word(1).Counted("Future").bytes, "Seq", &code), 0u);
    EXPECT_EQ(code, 53);
    EXPECT_EQ(collection.GetLevelCount(), 0);

    EXPECT_EQ(Read(SequenceBytes().Word(39).bytes, "Seq", &code), 1u);
    EXPECT_EQ(code, 61);
}

// A count or size that runs past the end stops the read, yet the answer is 1 and what was read
// before it is kept. A level count of 0xFFFFFFFF followed by one name gives one level. An identity
// size of 0xFFFFFFFF plus a terminator would wrap to 0 in 32 bits, so the size has to be checked
// before it is used.
TEST_F(SequenceTest, CountsAndSizesPastTheFileEndTheReadWithoutHarm) {
    const struct {
        const char* name;
        Bytes bytes;
        size_t levels;
    } cases[] = {
        {"level count past the end", SequenceBytes().Word(39).Word(1).Word(0xFFFFFFFF).Counted("A").bytes, 1},
        {"name length past the end", SequenceBytes().Word(39).Word(1).Word(1).Word(0xFFFFFFFF).bytes, 0},
        {"size+1 would wrap", SequenceBytes().Word(39).Word(5).Word(0xFFFFFFFF).bytes, 0},
        {"description past the end", SequenceBytes().Word(39).Word(0).Word(100).Text("short").bytes, 0},
        {"half a tag word", SequenceBytes().Word(39).Text("\x01\x00").bytes, 0},
        {"no version word", SequenceBytes().Text("\x27").bytes, 0},
    };
    // One collection goes through all cases: the first leaves a level, and the second expects 0,
    // so each read has to clear what the last one left.
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.bytes), 1u) << c.name;
        EXPECT_EQ(size_t(collection.GetLevelCount()), c.levels) << c.name;
        EXPECT_TRUE(collection.identity.empty()) << c.name;
    }
}

// The 1000 characters are stepped over, so the level block behind them is found. Nothing of the
// identity is used, not even its leading 1, which would otherwise set workshop.
TEST_F(SequenceTest, AnOversizedIdentityIsSkippedNotAllocated) {
    ASSERT_EQ(Read(SequenceBytes().Word(39).Word(5).Counted(std::string(1000, '1')).Word(1).Word(1).Counted("After").bytes),
              1u);
    EXPECT_TRUE(collection.identity.empty());
    EXPECT_EQ(collection.workshop, 0u);
    EXPECT_EQ(Levels(), (std::vector<std::string>{"After"}));
}

// An empty path means the collection's own file, and 0 means no packing. An empty description and
// an empty level list write no block at all, which leaves the four bytes of the version.
TEST_F(SequenceTest, WritingWithoutPackingHoldsOnlyDescriptionAndLevels) {
    EXPECT_EQ(collection.WriteSequenceFile("", 0), 61);
    EXPECT_EQ(ReadAll(SequenceFilePath("Seq")), SequenceBytes().Word(39).bytes) << "the version word alone";

    std::snprintf(collection.description, sizeof collection.description, "About");
    AddLevels({"One", "Two"});
    // Set only in memory, to show that a plain save leaves it out: the bytes expected below have
    // no block 5.
    collection.identity = "1999";
    EXPECT_EQ(collection.WriteSequenceFile("", 0), 61);
    EXPECT_EQ(ReadAll(SequenceFilePath("Seq")),
              SequenceBytes().Word(39).Word(0).Counted("About").Word(1).Word(2).Counted("One").Counted("Two").bytes);
}

// Packing adds the identity, display name and singleplayer flag to what a plain save holds. The
// second level has no file here, so packing does not need each level to exist. Its 31 characters
// are the longest name that fits.
TEST_F(SequenceTest, RoundTripKeepsWhatTheFileHolds) {
    std::snprintf(collection.description, sizeof collection.description, "Two levels");
    AddLevels({"Alpha", std::string(31, 'b')});
    WriteLevel("Alpha", 1, 1);
    WriteWorkshopId("42\n\nnote");
    ASSERT_EQ(collection.WriteSequenceFile(temp / "packed.seq", 1), 61);

    // Starts with an empty name, so the values checked below come from the file or from the name
    // passed to the read.
    CLevelCollection back("");
    ASSERT_EQ(back.ReadSequenceFile(temp / "packed.seq", "Other.rcf"), 1u);
    EXPECT_EQ(back.fileName, "Other");
    // The display name travels in the file and stays "Seq", while fileName follows the name given
    // by the reader.
    EXPECT_EQ(back.displayName, "Seq");
    EXPECT_STREQ(back.description, "Two levels");
    EXPECT_EQ(back.GetLevelCount(), 2);
    EXPECT_EQ(back.FindLevel(std::string(31, 'b').c_str()), 1);
    // Packing puts a 1 before the Workshop id 42, and GetWorkshopItemId takes it off again.
    EXPECT_EQ(back.identity, "142");
    EXPECT_EQ(back.workshop, 1u);
    EXPECT_EQ(back.GetWorkshopItemId(), 42u);
    EXPECT_EQ(back.singleplayer, 1u);
}

// The comparison ignores case and the ending ".rcf". Packing such a name answers 13 and creates no
// file, while a plain save under the same name succeeds.
TEST_F(SequenceTest, PackingRefusesReservedNamesWhichPlainSavesAccept) {
    WriteWorkshopId("5");
    for (const char* name : {"Basics", "outer reach", "OUTER REACH.rcf", "MainMenu"}) {
        CLevelCollection reserved(name);
        const std::string path = temp / "reserved.seq";
        // The plain save of the previous name leaves a file at this path, which would spoil the
        // check that packing created none.
        OsDeleteFile(path);
        EXPECT_EQ(reserved.WriteSequenceFile(path, 1), 13) << name;
        EXPECT_FALSE(OsFileExists(path)) << name;
        EXPECT_EQ(reserved.WriteSequenceFile(path, 0), 61) << name;
    }
}

// The first line has to be a whole decimal number that fits 64 bits; the identity is then 1
// followed by its digits, so "123" gives "1123". Otherwise the answer is 26. 18446744073709551615
// is the largest id, and one more is refused.
TEST_F(SequenceTest, PackingTakesTheIdentityFromLineOneOfTheWorkshopFile) {
    AddLevels({"Alpha"});
    WriteLevel("Alpha", 1, 1);
    const struct {
        const char* name;
        std::string content;
        int32_t result;
        const char* identity;
    } cases[] = {
        {"plain id", "123", 61, "1123"},
        {"CRLF line end", "123\r\n\r\nnote", 61, "1123"},
        {"empty line", "\nnote", 26, ""},
        {"empty file", "", 26, ""},
        {"300 characters", std::string(300, '7'), 26, ""},
        {"not a number", "12a", 26, ""},
        {"past 64 bits", "18446744073709551616", 26, ""},
        {"largest id", "18446744073709551615", 61, "118446744073709551615"},
    };
    for (const auto& c : cases) {
        WriteWorkshopId(c.content);
        // Known old content, so that a refused save can be seen to leave the file as it was.
        const Bytes before = SequenceBytes().Word(39).Word(0).Counted("keep me").bytes;
        ASSERT_TRUE(OsWriteFile(SequenceFilePath("Seq"), before.data(), before.size()));
        EXPECT_EQ(collection.WriteSequenceFile("", 1), c.result) << c.name;
        // The collection is shared by the cases: after "1123" the empty line expects "", so a
        // failed packing also clears the identity in memory.
        EXPECT_EQ(collection.identity, c.identity) << c.name;
        if (c.result != 61) {
            EXPECT_EQ(ReadAll(SequenceFilePath("Seq")), before) << c.name << ": the old file stays";
            continue;
        }
        // A second collection proves that the identity reached the file and is not just left in
        // memory.
        CLevelCollection back("");
        ASSERT_EQ(back.ReadSequenceFile(SequenceFilePath("Seq"), "Seq"), 1u);
        EXPECT_EQ(back.identity, c.identity) << c.name;
        EXPECT_EQ(back.GetIdBlobSize(), std::string(c.identity).size()) << c.name;
    }
    OsDeleteFile(WorkshopIdFilePath("Seq"));
    EXPECT_EQ(collection.WriteSequenceFile("", 1), 26) << "no file at all";
}

// The answer is the length of the first line without its line end. A line that does not fit gives
// its full length and an empty buffer: 300 for a buffer of 256, so a caller can tell it from an
// empty line, which gives 0. Digits are not checked here, as "12a" shows.
TEST_F(SequenceTest, WorkshopIdFileLines) {
    // The literal with byte 255 is split in two because a hexadecimal escape would take the digits
    // 34 as part of itself.
    const struct {
        const char* name;
        std::string content;
        size_t length;
        const char* line;
    } cases[] = {
        {"number", "123", 3, "123"},
        {"empty", "", 0, ""},
        {"CRLF", "77\r\nrest", 2, "77"},
        {"byte 255 ends it", "12\xff" "34", 2, "12"},
        {"longer than the buffer", std::string(300, '9'), 300, ""},
        {"letters", "12a", 3, "12a"},
    };
    for (const auto& c : cases) {
        WriteWorkshopId(c.content);
        char buffer[256];
        // Filling the buffer first makes a missing terminator or an untouched buffer show up in
        // the comparison.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(collection.ReadWorkshopIdFile(buffer, sizeof buffer), c.length) << c.name;
        EXPECT_STREQ(buffer, c.line) << c.name;
    }
    // A missing file gives 0, the same answer as an empty one.
    OsDeleteFile(WorkshopIdFilePath("Seq"));
    char buffer[8];
    EXPECT_EQ(collection.ReadWorkshopIdFile(buffer, sizeof buffer), 0u);
}

// Uses the largest id, 20 digits. The note stands after an empty line, and reading stops at the
// end of line one, so the note does not disturb the id.
TEST_F(SequenceTest, WorkshopIdFileIsWrittenWholeAndReadsBack) {
    ASSERT_EQ(collection.WriteWorkshopIdFile(18446744073709551615ull), 1u);
    // The fixture's own Read hides the one of the base class, so the base has to be named.
    EXPECT_EQ(FolderTest::Read(WorkshopIdFilePath("Seq")),
              "18446744073709551615\n\nThis Workshop item ID can be edited to relink your content.");
    char buffer[256];
    EXPECT_EQ(collection.ReadWorkshopIdFile(buffer, sizeof buffer), 20u);

    CLevelCollection nowhere("NoSuchItem");
    EXPECT_EQ(nowhere.WriteWorkshopIdFile(1), 0u) << "the mod item folder is missing";
}

// The id is what follows the first character, and only while workshop is 1. "1123" gives 123 with
// the flag and 0 without it. An empty rest, a letter or a number past 64 bits also gives 0.
TEST_F(SequenceTest, WorkshopItemIdOfTheIdentity) {
    const struct {
        const char* identity;
        uint32_t workshop;
        uint64_t id;
    } cases[] = {
        {"1123", 1, 123},          {"1", 1, 0},           {"112a", 1, 0},
        {"118446744073709551616", 1, 0}, {"2Basics", 0, 0}, {"1123", 0, 0},
    };
    for (const auto& c : cases) {
        collection.identity = c.identity;
        collection.workshop = c.workshop;
        EXPECT_EQ(collection.GetWorkshopItemId(), c.id) << c.identity << " workshop " << c.workshop;
    }
}

// Index -1 appends, 0 up to the count inserts before that place, and other values are refused
// without a change. The rows build on each other: "C" at 2 pushes "D" to 3. An empty name is
// refused because the reader drops names of length 0.
TEST_F(SequenceTest, AddLevelIndexRules) {
    AddLevels({"B"});
    const struct {
        const char* name;
        int32_t index;
        uint32_t answer;
        std::vector<std::string> after;
    } cases[] = {
        {"A", 0, 1, {"A", "B"}},
        {"D", 2, 1, {"A", "B", "D"}},           // index == count appends
        {"C", 2, 1, {"A", "B", "C", "D"}},
        {"E", -1, 1, {"A", "B", "C", "D", "E"}},
        {"F", 6, 0, {"A", "B", "C", "D", "E"}},  // count + 1
        {"G", -2, 0, {"A", "B", "C", "D", "E"}},
        {"", -1, 0, {"A", "B", "C", "D", "E"}},  // could not be read back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collection.AddLevel(c.name, c.index, 0), c.answer) << c.name << " at " << c.index;
        EXPECT_EQ(Levels(), c.after) << c.name << " at " << c.index;
    }
    // Null is refused like an empty name, and the length limit lies between 31 and 32 characters.
    EXPECT_EQ(collection.AddLevel(nullptr, -1, 0), 0u);
    EXPECT_EQ(collection.AddLevel(std::string(32, 'x').c_str(), -1, 0), 0u);
    EXPECT_EQ(collection.AddLevel(std::string(31, 'x').c_str(), -1, 0), 1u);
}

// A sequence holds at most 100 levels; the refused one leaves the count unchanged.
TEST_F(SequenceTest, TheHundredAndFirstLevelIsRefused) {
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(collection.AddLevel(("L" + std::to_string(i)).c_str(), -1, 0), 1u);
    EXPECT_EQ(collection.AddLevel("One too many", -1, 0), 0u);
    EXPECT_EQ(collection.GetLevelCount(), 100);
}

// MoveLevel takes the index, up or down, whether to save, and whether to go all the way. The rows
// follow on from each other: moving 2 up to the top turns A, C, D, B into D, A, C, B. A move that
// would leave the list answers 0 and changes nothing.
TEST_F(SequenceTest, MoveRemoveAndRename) {
    AddLevels({"A", "B", "C", "D"});
    const struct {
        int32_t index;
        uint32_t up;
        uint32_t toEnd;
        uint32_t answer;
        std::vector<std::string> after;
    } moves[] = {
        {1, 0, 1, 1, {"A", "C", "D", "B"}},  // down to the end
        {2, 1, 1, 1, {"D", "A", "C", "B"}},  // up to the top
        {0, 0, 0, 1, {"A", "D", "C", "B"}},
        {2, 1, 0, 1, {"A", "C", "D", "B"}},
        {0, 1, 0, 0, {"A", "C", "D", "B"}},  // the first does not move up
        {3, 0, 1, 0, {"A", "C", "D", "B"}},  // the last does not move down
        {4, 1, 0, 0, {"A", "C", "D", "B"}},
    };
    for (const auto& m : moves) {
        EXPECT_EQ(collection.MoveLevel(m.index, m.up, 0, m.toEnd), m.answer) << m.index << " up " << m.up;
        EXPECT_EQ(Levels(), m.after) << m.index << " up " << m.up;
    }
    EXPECT_EQ(collection.RemoveLevel(1, 0), 1u);
    // Three levels are left after the removal, so 3 is one past the last index.
    EXPECT_EQ(collection.RemoveLevel(3, 0), 0u);
    EXPECT_EQ(collection.RenameLevel(0, "Z", 0), 1u);
    EXPECT_EQ(collection.RenameLevel(0, std::string(32, 'y').c_str(), 0), 0u);
    EXPECT_EQ(collection.RenameLevel(5, "Q", 0), 0u);
    EXPECT_EQ(Levels(), (std::vector<std::string>{"Z", "D", "B"}));
    // Names are compared with case, and -1 means not found.
    EXPECT_EQ(collection.FindLevel("D"), 1);
    EXPECT_EQ(collection.FindLevel("d"), -1);
}

// The last argument 1 of AddLevel saves at once, and the whole list is written: A and B were added
// in memory only, yet the file holds three levels.
TEST_F(SequenceTest, EditsSaveTheFileAndAFailedSaveUndoesTheEdit) {
    AddLevels({"A", "B"});
    EXPECT_EQ(collection.AddLevel("C", -1, 1), 1u);
    CLevelCollection back("");
    ASSERT_EQ(back.ReadSequenceFile(SequenceFilePath("Seq"), "Seq"), 1u);
    EXPECT_EQ(back.GetLevelCount(), 3);

    // A folder where the file should be: every save fails, the file's folder stays as it was.
    std::filesystem::remove_all(ModItemFolder("Seq"));
    std::filesystem::create_directories(SequenceFilePath("Seq"));
    // Each of the four edits answers 0 and must put the list back. The check after them would show
    // a lost, renamed or moved level from any one of them.
    EXPECT_EQ(collection.AddLevel("D", -1, 1), 0u);
    EXPECT_EQ(collection.RemoveLevel(0, 1), 0u);
    EXPECT_EQ(collection.RenameLevel(0, "X", 1), 0u);
    EXPECT_EQ(collection.MoveLevel(0, 0, 1, 1), 0u);
    EXPECT_EQ(Levels(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(collection.WriteSequenceFile("", 0), 26);
}

// 27 is an empty sequence, 28 a level that is missing or did not pass its check, 29 a mix of
// singleplayer and multiplayer, and 30 more than one multiplayer level. "Teams" takes one player
// but has a layout, so it counts as multiplayer. The row with "Unchecked" also mixes both kinds,
// and 28 wins; failing is filled for that code only.
TEST_F(SequenceTest, ValidateWalksTheLevelHeaders) {
    WriteLevel("Solo", 1, 1);
    WriteLevel("Solo2", 1, 1);
    WriteLevel("Arena", 4, 1);
    WriteLevel("Arena2", 8, 1);
    WriteLevel("Teams", 1, 1, "2v2");
    WriteLevel("Unchecked", 1, 0);
    const struct {
        std::vector<std::string> levels;
        int32_t code;
        const char* failing;
    } cases[] = {
        {{}, 27, ""},
        {{"Solo", "Solo2"}, 61, ""},
        {{"Solo", "Arena"}, 29, ""},
        {{"Arena", "Arena2"}, 30, ""},
        {{"Arena"}, 61, ""},
        {{"Teams"}, 61, ""},
        {{"Solo", "Teams"}, 29, ""},
        {{"Solo", "Unchecked", "Arena"}, 28, "Unchecked"},
        {{"Solo", "Missing"}, 28, "Missing"},
    };
    for (const auto& c : cases) {
        CLevelCollection sequence("Seq");
        for (const std::string& name : c.levels)
            sequence.AddLevel(name.c_str(), -1, 0);
        int32_t code = 0;
        std::string failing;
        EXPECT_EQ(sequence.Validate(&code, &failing), c.code == 61 ? 1u : 0u) << c.code;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(failing, c.failing) << c.code;
    }
}

// Only the first level counts: "Solo" before "Arena" still answers 1, though Validate refuses that
// mix with 29. A level with a team layout is not singleplayer even at one player, and an empty
// sequence is.
TEST_F(SequenceTest, SingleplayerComesFromTheFirstLevel) {
    EXPECT_EQ(collection.IsSingleplayer(), 1u) << "an empty sequence";
    WriteLevel("Arena", 4, 1);
    WriteLevel("Teams", 1, 1, "1v1");
    WriteLevel("Solo", 1, 1);
    for (const auto& [first, single] : {std::pair{"Arena", 0u}, {"Teams", 0u}, {"Solo", 1u}}) {
        CLevelCollection sequence("Seq");
        sequence.AddLevel(first, -1, 0);
        sequence.AddLevel("Arena", -1, 0);
        EXPECT_EQ(sequence.IsSingleplayer(), single) << first;
    }
}

// The fields get values unlike those expected after Reset; singleplayer is set to 0 because Reset
// brings it back to 1, not to 0.
TEST_F(SequenceTest, ResetClearsEverything) {
    AddLevels({"A"});
    collection.completedLevels.Add(new SequenceName{"A"});
    collection.identity = "17";
    collection.workshop = 1;
    collection.contentChecksum = 9;
    collection.singleplayer = 0;
    collection.ClearCompleted();
    EXPECT_EQ(collection.completedLevels.GetCount(), 0);
    collection.Reset();
    EXPECT_EQ(collection.GetLevelCount(), 0);
    EXPECT_EQ(collection.GetIdBlobSize(), 0u);
    EXPECT_EQ(collection.workshop, 0u);
    EXPECT_EQ(collection.contentChecksum, 0u);
    EXPECT_EQ(collection.singleplayer, 1u);
    EXPECT_TRUE(collection.fileName.empty());
}
