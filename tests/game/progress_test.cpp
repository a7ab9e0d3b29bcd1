// The sequences' progress in "progress.bin", with the game object whose
// settings block, modding and multiplayer flags and header cache the rules read.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "files/progress_settings.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/files/progress_bytes.h"
#include "tests/game/level_fixture.h"
#include "tests/game/progress_fixture.h"

namespace {

using Level = CachedSequence::Level;

// Each level requires a playthrough, so a win marks that level alone: a win at index 0 stores
// "Lesson 1" and nothing after it.
const std::vector<Level> kFiveLessons = {
    {"Lesson 1", 1}, {"Lesson 2", 1}, {"Lesson 3", 1}, {"Lesson 4", 1}, {"Lesson 5", 1}};

class ProgressTest : public LevelTest {
protected:
    std::string Path(const std::string& name = "progress.bin") const { return UserFilePath(name); }
    void Write(const Bytes& bytes, const std::string& name = "progress.bin") {
        ASSERT_TRUE(OsWriteFile(Path(name), bytes.data(), bytes.size()));
    }
    // The file as a save of the game's current settings writes it.
    Bytes Expected(const Bytes& records) const {
        // The 51-byte block is the 2 openSequences bytes followed by the 49 scriptFlags bytes.
        // They are read from the live settings, so a test must call this after the action that may
        // change them.
        Bytes block(game->progressSettings.openSequences, game->progressSettings.openSequences + 2);
        block.insert(block.end(), game->progressSettings.scriptFlags, game->progressSettings.scriptFlags + 49);
        return ProgressBytes(6, Joined({block, records}));
    }
    void SetUp() override {
        LevelTest::SetUp();
        game->progressSettings = DefaultProgressSettings();
    }

    // A current block with only its first byte set. In the file it follows the 4-byte version
    // word, so records begin at offset 4 + 51 = 55.
    Bytes block6 = [] {
        Bytes block(51, 0);
        block[0] = 1;
        return block;
    }();
};

}  // namespace

TEST_F(ProgressTest, RecordsAreReplacedInPlaceAndANewSequenceStandsFirst) {
    const Bytes other = ProgressRecord("1234", 3, {"A"});
    // Count and name length 10 are the end mark's byte value: the walk by
    // fields must not take them for the end of a record.
    const Bytes tricky = ProgressRecord("2Basics", 10, {"0123456789", "Lesson 2"});
    const Bytes last = ProgressRecord("2Outer Reach", 4, {"Start"});

    struct Case {
        const char* what;
        Bytes records;
        Bytes expected;
    } cases[] = {
        {"first seen", Joined({other, last}),
         Joined({ProgressRecord("2Basics", 5, {"Lesson 1"}), other, last})},
        {"replaced whole in place", Joined({other, tricky, last}),
         Joined({other, ProgressRecord("2Basics", 5, {"Lesson 1"}), last})},
        {"a second copy goes", Joined({tricky, other, tricky}),
         Joined({ProgressRecord("2Basics", 5, {"Lesson 1"}), other})},
        {"bytes past the last record that fits stay", Joined({other, Bytes{1, 2, 3}}),
         Joined({ProgressRecord("2Basics", 5, {"Lesson 1"}), other, Bytes{1, 2, 3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(ProgressBytes(6, Joined({block6, c.records})));
        CachedSequence basics(*game, "Basics", kFiveLessons);
        // The collection has not loaded the file, so its memory holds Lesson 1 alone. The names in
        // an old "2Basics" record are thus replaced rather than merged, and its count of 10
        // becomes the collection's 5.
        ASSERT_EQ(basics.collection.OnLevelCompleted(0, nullptr), 1u);
        EXPECT_EQ(ReadAll(Path()), Expected(c.expected));
        // Now the sequence's record exists in every case, so this save takes the replacing path
        // even where the first one had to insert.
        ASSERT_EQ(basics.collection.SaveProgress(), 1u);
        EXPECT_EQ(ReadAll(Path()), Expected(c.expected)) << "a second save writes the same bytes";
    }
}

TEST_F(ProgressTest, AnOlderFilesRecordsAreReadAndTheNextSaveTakesTheCurrentLayout) {
    const Bytes records = Joined({ProgressRecord("2Basics", 5, {"Lesson 1", std::string(40, 'x')}),
                                  ProgressRecord("17", 2, {"W"})});
    // Version 4 has a block of 50 bytes, one fewer than the current one, so its records begin at
    // offset 54. Filling it with ones makes the added 51st byte stand out, since that one must
    // come out as 0.
    Write(ProgressBytes(4, Joined({Bytes(50, 1), records})));
    ProgressSettings settings;
    uint32_t reset = 0;
    ASSERT_EQ(LoadProgressSettings(&settings, &reset), 1u);
    // A save writes the block from the game's settings, so the loaded ones must be put there first
    // or the old file's ones would be lost.
    game->progressSettings = settings;

    CachedSequence basics(*game, "Basics", kFiveLessons);
    ASSERT_EQ(basics.collection.LoadProgress(0, 0, nullptr), 1u);
    EXPECT_EQ(basics.Completed(), (std::vector<std::string>{"Lesson 1", std::string(31, 'x')}))
        << "a name longer than 31 characters keeps its first 31";
    ASSERT_EQ(basics.collection.SaveProgress(), 1u);
    const Bytes after = ReadAll(Path());
    // The smallest current file is 4 bytes of version, 51 of block and 4 of checksum, 59 in all;
    // the slices below rely on that length.
    ASSERT_GE(after.size(), 59u);
    EXPECT_EQ(after[0], 6u);
    EXPECT_EQ(Bytes(after.begin() + 4, after.begin() + 55), Joined({Bytes(50, 1), Bytes{0}})) << "a 51-byte block";
    // The record of "17" belongs to a sequence that is not loaded here, yet it must survive the
    // change of layout. The long name is written back in its cut form of 31 characters.
    EXPECT_EQ(after, Expected(Joined({ProgressRecord("2Basics", 5, {"Lesson 1", std::string(31, 'x')}),
                                      ProgressRecord("17", 2, {"W"})})));
}

TEST_F(ProgressTest, ADamagedFileIsKeptAsideAndTheNextSaveWritesAFreshOne) {
    Bytes damaged = ProgressBytes(6, Joined({block6, ProgressRecord("2Basics", 5, {"Lesson 1"})}));
    // One flipped bit is enough to make the checksum and the contents disagree, while the length
    // stays right.
    damaged.back() ^= 1;
    Write(damaged);
    // Takes the first name a damaged file would be moved to, so the search has to go on to
    // progress3.bin.
    Write(Bytes{42}, "progress2.bin");
    CachedSequence basics(*game, "Basics", kFiveLessons);
    // A name left in the list from before shows that a failed load still empties it, instead of
    // leaving old progress to be saved later.
    auto* stale = new SequenceName{};
    std::snprintf(stale->text, sizeof stale->text, "Lesson 4");
    basics.collection.completedLevels.Add(stale);

    EXPECT_EQ(basics.collection.LoadProgress(0, 0, nullptr), 0u);
    EXPECT_TRUE(basics.Completed().empty());
    EXPECT_EQ(ReadAll(Path("progress3.bin")), damaged) << "progress2.bin is never replaced";
    EXPECT_EQ(ReadAll(Path("progress2.bin")), Bytes{42});
    EXPECT_FALSE(OsFileExists(Path()));

    ASSERT_EQ(basics.collection.OnLevelCompleted(1, nullptr), 1u) << "a missing file is written anew";
    EXPECT_EQ(ReadAll(Path()), Expected(ProgressRecord("2Basics", 5, {"Lesson 2"})));

    // Damaged after it was loaded: kept aside at save time, never given a new checksum.
    Bytes later = ReadAll(Path());
    // Offset 60 lies past the block's end at 55, so the change falls inside the sequence's record
    // and only the checksum can reveal it.
    later[60] ^= 0x20;
    Write(later);
    // The damaged file gives nothing to the new one. Lesson 2 is still written because the
    // collection kept it in memory from the win before.
    ASSERT_EQ(basics.collection.OnLevelCompleted(2, nullptr), 1u);
    EXPECT_EQ(ReadAll(Path("progress4.bin")), later);
    EXPECT_EQ(ReadAll(Path()), Expected(ProgressRecord("2Basics", 5, {"Lesson 2", "Lesson 3"})))
        << "the settings block and this sequence's record only";

    // Shorter than a version word and a checksum.
    Write(Bytes{6, 0, 0, 0, 1, 2, 3});
    EXPECT_EQ(basics.collection.LoadProgress(0, 0, nullptr), 0u);
    EXPECT_EQ(ReadAll(Path("progress5.bin")), (Bytes{6, 0, 0, 0, 1, 2, 3}));
}

TEST_F(ProgressTest, ANewerVersionsFileIsNeitherReadNorWrittenOver) {
    // A block of 70 bytes stands for a layout this code does not know: looking for records at
    // offset 55 would land inside the block.
    const Bytes newer = ProgressBytes(9, Joined({Bytes(70, 0), ProgressRecord("2Basics", 5, {"Lesson 1"})}));
    Write(newer);
    CachedSequence basics(*game, "Basics", kFiveLessons);
    // The answer differs from the 0 of a damaged file, and the file stays where it is. An empty
    // list is therefore the only sign here that nothing was read.
    EXPECT_EQ(basics.collection.LoadProgress(0, 0, nullptr), 1u) << "not damaged";
    EXPECT_TRUE(basics.Completed().empty());
    EXPECT_EQ(basics.collection.OnLevelCompleted(0, nullptr), 0u) << "a save that did not happen is no success";
    EXPECT_EQ(basics.Completed(), (std::vector<std::string>{"Lesson 1"})) << "kept in memory for this run";
    EXPECT_EQ(ReadAll(Path()), newer);
    EXPECT_FALSE(OsFileExists(Path("progress2.bin")));
}

TEST_F(ProgressTest, UnlockedLevels) {
    CachedSequence basics(*game, "Basics", {{"Lesson 1", 1}, {"Lesson 2", 1}, {"Unread", 1}});
    // Added to the collection directly, so index 3 has a name but no cached header.
    basics.collection.AddLevel("No header", -1, 0);
    ASSERT_EQ(basics.collection.OnLevelCompleted(0, nullptr), 1u);
    // With both flags at 0, index 0 is open because it was completed, 1 is locked because it
    // requires a playthrough, and 3 is locked for want of a header. Below the list -1 is locked,
    // while 4 and 99, past its last index of 3, count as open. Either flag opens everything tried
    // with it, even -1.
    const struct {
        int32_t index;
        uint32_t userSequence, multiplayer, unlocked;
    } cases[] = {
        {-1, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {3, 0, 0, 0},  {4, 0, 0, 1},
        {99, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {-1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        game->userSequence = c.userSequence;
        game->multiplayer = c.multiplayer;
        EXPECT_EQ(basics.collection.IsLevelUnlocked(c.index), c.unlocked)
            << c.index << " modding " << c.userSequence << " multiplayer " << c.multiplayer;
    }
    game->userSequence = game->multiplayer = 0;
    LevelHeader header;
    // A value the cache does not hold, so finding 1 afterwards proves that the call overwrote it.
    header.requiresPlaythrough = 77;
    EXPECT_EQ(basics.collection.IsLevelUnlocked(1, &header), 0u);
    EXPECT_EQ(header.requiresPlaythrough, 1) << "the header is copied out";
}

TEST_F(ProgressTest, CompletionMarksUpToTheNextLevelThatRequiresAPlaythrough) {
    CachedSequence sequence(*game, "Basics",
                            {{"A", 1}, {"B", 0}, {"C", 0}, {"D", 1}, {"E", 0}}, /*builtIn=*/false);
    uint32_t unlocked = 9;
    // The win at A marks A, then runs on over B and C, which require no playthrough, and stops
    // before D.
    ASSERT_EQ(sequence.collection.OnLevelCompleted(0, &unlocked), 1u);
    EXPECT_EQ(sequence.Completed(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(unlocked, 1u);
    EXPECT_EQ(sequence.collection.MarkLevelCompleted(1), 0u) << "already completed";
    // The answer is 0 although E is added to the list, so a 0 does not mean that nothing changed.
    EXPECT_EQ(sequence.collection.MarkLevelCompleted(4), 0u) << "the last level is not counted";
    EXPECT_EQ(sequence.Completed(), (std::vector<std::string>{"A", "B", "C", "E"}));
    // Marking D runs on to E, which is listed already, so only D is added. The list keeps the
    // order of marking, not the order of levels, which is why E stands before D.
    EXPECT_EQ(sequence.collection.MarkLevelCompleted(3), 1u) << "a later completed level is not added twice";
    EXPECT_EQ(sequence.Completed(), (std::vector<std::string>{"A", "B", "C", "E", "D"}));

    // Set back to 9, which no call answers, so that the 0 below must have been written by the
    // call.
    unlocked = 9;
    EXPECT_EQ(sequence.collection.OnLevelCompleted(0, &unlocked), 1u);
    EXPECT_EQ(unlocked, 0u) << "won again: nothing new";

    // In modding mode the win still answers 1, although nothing is marked.
    game->userSequence = 1;
    CachedSequence modded(*game, "Mod", {{"M", 1}, {"N", 1}}, false);
    EXPECT_EQ(modded.collection.OnLevelCompleted(0, &unlocked), 1u);
    EXPECT_TRUE(modded.Completed().empty()) << "modding mode records nothing";
}

TEST_F(ProgressTest, TheLastLevelsWinIsSavedAndBasicsOpensTheNextSequence) {
    {
        CachedSequence reach(*game, "Outer Reach", {{"Start", 1}, {"Bonus Level", 1}});
        uint32_t unlocked = 9;
        // Index 1 is the last level, so no level can follow; the win must reach the file all the
        // same.
        ASSERT_EQ(reach.collection.OnLevelCompleted(1, &unlocked), 1u);
        EXPECT_EQ(unlocked, 0u) << "no further level";
        EXPECT_EQ(game->progressSettings.openSequences[1], 0u);
        EXPECT_EQ(ReadAll(Path()), Expected(ProgressRecord("2Outer Reach", 2, {"Bonus Level"})))
            << "saved though no further level was marked";
    }
    CachedSequence basics(*game, "Basics", kFiveLessons);
    uint32_t unlocked = 9;
    // Here too no level is left, but the win opens the next sequence, and that alone sets unlocked
    // to 1.
    ASSERT_EQ(basics.collection.OnLevelCompleted(4, &unlocked), 1u);
    EXPECT_EQ(unlocked, 1u);
    EXPECT_EQ(game->progressSettings.openSequences[1], 1u);
    const Bytes saved = ReadAll(Path());
    ASSERT_GT(saved.size(), 6u);
    // Offset 4 holds openSequences[0], right after the version word, so offset 5 holds
    // openSequences[1].
    EXPECT_EQ(saved[5], 1u) << "part A byte 1 in the file";
    EXPECT_EQ(saved, Expected(Joined({ProgressRecord("2Basics", 5, {"Lesson 5"}),
                                      ProgressRecord("2Outer Reach", 2, {"Bonus Level"})})));
}

TEST_F(ProgressTest, AutoCompleteAndNewLevels) {
    Write(ProgressBytes(6, Joined({block6, ProgressRecord("2Basics", 5, {"Lesson 1"})})));
    CachedSequence basics(*game, "Basics",
                          {{"Lesson 1", 1}, {"Lesson 2", 1}, {"Lesson 3", 1}, {"Lesson 4", 1}, {"Lesson 5", 1},
                           {"Lesson 6", 1}, {"Lesson 7", 1}});
    uint32_t newLevels = 9;
    // The second argument lets the load mark levels that require no playthrough. Lesson 2 requires
    // one, so the marking stops at once and the list stays as stored.
    ASSERT_EQ(basics.collection.LoadProgress(0, 1, &newLevels), 1u);
    EXPECT_EQ(newLevels, 2u) << "5 stored, 7 now";
    EXPECT_EQ(basics.Completed(), (std::vector<std::string>{"Lesson 1"})) << "Lesson 2 needs a playthrough";

    // First is marked because it requires no playthrough. Third requires none either, but it lies
    // behind Second, where the marking stops. No record is stored for this sequence, so there is
    // no old count to compare with and newLevels becomes 0.
    CachedSequence fresh(*game, "Fresh", {{"First", 0}, {"Second", 1}, {"Third", 0}}, false);
    ASSERT_EQ(fresh.collection.LoadProgress(0, 1, &newLevels), 1u);
    EXPECT_EQ(fresh.Completed(), (std::vector<std::string>{"First"}));
    EXPECT_EQ(newLevels, 0u);
    EXPECT_EQ(ReadAll(Path()), Expected(Joined({ProgressRecord("17", 3, {"First"}),
                                                ProgressRecord("2Basics", 5, {"Lesson 1"})})))
        << "marked and saved";

    fresh.collection.singleplayer = 0;
    // Emptied by hand, so that a name found below could only have come from the load.
    fresh.collection.ClearCompleted();
    EXPECT_EQ(fresh.collection.LoadProgress(0, 1, nullptr), 1u);
    EXPECT_TRUE(fresh.Completed().empty()) << "a multiplayer sequence loads nothing";
    EXPECT_EQ(fresh.collection.LoadProgress(1, 1, nullptr), 1u);
    EXPECT_TRUE(fresh.Completed().empty()) << "skip";
}

TEST_F(ProgressTest, AFailedSaveAnswers0AndLeavesTheOldFile) {
    const Bytes old = ProgressBytes(6, block6);
    Write(old);
    CachedSequence basics(*game, "Basics", kFiveLessons);
    // The fault hits the write step alone; 0 lets the other steps go ahead. The save thus fails
    // midway, when the old file could already have been harmed.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    EXPECT_EQ(basics.collection.OnLevelCompleted(0, nullptr), 0u);
    // Removed at once, so that the fault does not reach later saves.
    OsSetSaveFault(nullptr);
    EXPECT_EQ(ReadAll(Path()), old);
}
