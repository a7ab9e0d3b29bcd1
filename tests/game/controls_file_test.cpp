/*
 * Tests how bindings travel between CInput and controls.bin, which holds a little-endian version
 * word of 1 and then eight-byte (id, code) pairs. Most tests write a file, start an input object
 * with the game's actions and check what LoadControls answers: 1 when bindings came from the file,
 * 0 when the defaults were taken. Destroying the object saves, so input.reset() stands between a
 * change and a look at the file or a second start. A damaged, oversized or newer file moves to the
 * same name with ".bad" added.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "engine/core/little_endian.h"
#include "game/input_actions.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/engine/input/input_fixture.h"
#include "tests/support/file_bytes.h"

namespace {

// A new file put over the path brings another inode number, so equal numbers before and after a
// run show that the file was not replaced. 0 stands for a path stat cannot read.
uint64_t InodeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

// Puts the lowest byte first whatever the machine's byte order, as the file has it: Words({1, 8,
// 30}) is the 12 bytes 01 00 00 00, 08 00 00 00, 1e 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(w >> shift));
    return bytes;
}

class ControlsFileTest : public InputTest {
protected:
    std::string FilePath() const { return dir / "controls.bin"; }
    void WriteFile(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(OsWriteFile(FilePath(), bytes.data(), bytes.size()));
    }
    // A fresh input object with the game's actions, as a start of the game makes it.
    uint32_t StartWithGameActions() {
        Start();
        // Registration comes before the load, which matches the file's ids against the registered
        // actions and gives defaults to those the file lacks.
        RegisterGameActions(*input, 16);
        return input->LoadControls();
    }
    // Compares the edited code as well, since a load sets both. A failed ASSERT leaves only this
    // helper, before a null action is read; the calling test goes on.
    void ExpectDefaults() {
        for (int32_t i = 0; i < kGameInputActionCount; ++i) {
            const CInputAction* action = input->FindAction(kGameInputActions[i].id);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->boundCode, kGameInputActions[i].defaultCode) << action->name;
            EXPECT_EQ(action->editedCode, kGameInputActions[i].defaultCode) << action->name;
        }
    }
};

}  // namespace

TEST_F(ControlsFileTest, UnusableFilesGiveTheDefaultsAndDamagedOnesAreKeptAside) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool keptAside;  // the file is moved to "controls.bin.bad" before the defaults are saved over it
    };
    // With n actions the full file is 4 + 8n bytes and its half 2 + 4n. That leaves 4n - 2 bytes
    // after the version word, never a multiple of 8, so the length alone gives the cut away while
    // the version still reads 1.
    std::vector<uint8_t> halved(4 + 8 * size_t(kGameInputActionCount));
    WriteLittleU32(halved.data(), 1);
    for (int32_t i = 0; i < kGameInputActionCount; ++i) {
        WriteLittleU32(halved.data() + 4 + 8 * size_t(i), kGameInputActions[i].id);
        WriteLittleU32(halved.data() + 8 + 8 * size_t(i), 3);
    }
    halved.resize(halved.size() / 2);
    // The last two cases are well formed but bind nothing, so they give the defaults without being
    // kept aside. A single code of 0 among others is different: it means an unbound action and is
    // kept.
    const Case cases[] = {
        {"version 0", Words({0, 8, 30}), true},
        {"short version word", {1, 0}, true},
        {"empty", {}, true},
        {"cut in half", halved, true},
        {"a trailing partial pair", [] {
             std::vector<uint8_t> bytes = Words({1, 8, 31});
             bytes.push_back(10);
             return bytes;
         }(), true},
        {"a flipped first byte", Words({1 ^ 0x80, 8, 31}), true},
        {"every code 0", Words({1, 8, 0, 10, 0, 0, 0}), false},
        {"only ids no action has", Words({1, 500, 30, 501, 31}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file kept aside by the case before would otherwise still be there when a later case
        // expects none.
        OsDeleteFile(FilePath() + ".bad");
        WriteFile(c.bytes);
        EXPECT_EQ(StartWithGameActions(), 0u);
        ExpectDefaults();
        // Here the defaults must be on disk while the input object is still alive; for the other
        // cases the size is checked only after the destructor has saved.
        if (c.keptAside) {
            EXPECT_EQ(ReadAll(FilePath() + ".bad"), c.bytes);
            EXPECT_EQ(ReadAll(FilePath()).size(), 4u + 8u * kGameInputActionCount)
                << "the defaults are saved at once";
            EXPECT_NE(ReadText(dir / "log.txt").find("kept as " + FilePath() + ".bad"), std::string::npos);
        } else {
            EXPECT_FALSE(OsFileExists(FilePath() + ".bad"));
        }
        input.reset();
        EXPECT_EQ(ReadAll(FilePath()).size(), 4u + 8u * kGameInputActionCount) << "the defaults are saved";
    }
    // The last case left a full file of defaults behind, which would load and answer 1.
    OsDeleteFile(FilePath());
    EXPECT_EQ(StartWithGameActions(), 0u) << "no file";
    ExpectDefaults();
}

// A later version's file is of no use here: it is kept aside for that
// version, and never stands in the way of a save of this one's bindings.
TEST_F(ControlsFileTest, ANewerVersionsFileIsKeptAsideAndBlocksNoSave) {
    const std::vector<uint8_t> newer = Words({2, 8, 30, 10, 31});
    WriteFile(newer);
    EXPECT_EQ(StartWithGameActions(), 0u);
    ExpectDefaults();
    EXPECT_EQ(ReadAll(FilePath() + ".bad"), newer);
    // The start after this answers 1 only if the destructor wrote a version 1 file to the path the
    // newer one was moved from.
    input->FindAction(8)->boundCode = 40;
    input.reset();
    EXPECT_EQ(StartWithGameActions(), 1u);
    EXPECT_EQ(input->FindAction(8)->boundCode, 40u) << "the change was saved";
    EXPECT_NE(ReadText(dir / "log.txt").find("controls.bin is of a newer version (2); kept as"), std::string::npos);
}

TEST_F(ControlsFileTest, FoldersAndHugeFilesAreNotRead) {
    ASSERT_TRUE(OsCreateDirectories(FilePath()));
    EXPECT_EQ(StartWithGameActions(), 0u);
    ExpectDefaults();
    EXPECT_TRUE(OsDirectoryExists(FilePath() + ".bad"));
    input.reset();
    // Clears the name, so that the next file kept aside does not meet a folder there.
    OsDeleteTree(FilePath() + ".bad");

    std::vector<uint8_t> huge = Words({1, 8, 30});
    // The added bytes are zeros: the file begins like a sound one but is 1048576 bytes long.
    huge.resize(1 << 20);
    WriteFile(huge);
    EXPECT_EQ(StartWithGameActions(), 0u);
    EXPECT_EQ(ReadAll(FilePath() + ".bad").size(), huge.size());
}

// A code out of range costs only its own binding, and the load still answers 1. The range depends
// on the kind of action: 45 is refused for a pad, while 57 is accepted for a key.
TEST_F(ControlsFileTest, CodesOutOfRangeTakeTheirDefaults) {
    // Shoot (8, keyboard) on key 4000; pad Shoot (9) on pad code 45; Dash (10) on key 57.
    WriteFile(Words({1, 8, 4000, 9, 45, 10, 57}));
    EXPECT_EQ(StartWithGameActions(), 1u);
    for (uint32_t id : {8u, 9u}) {
        const CInputAction* action = input->FindAction(id);
        EXPECT_EQ(action->boundCode, action->defaultCode) << action->name;
    }
    EXPECT_EQ(input->FindAction(10)->boundCode, 57u);
    EXPECT_NE(ReadText(dir / "log.txt").find("bindings out of range take their defaults"), std::string::npos);
}

TEST_F(ControlsFileTest, UnchangedBindingsAreNotRewrittenAndAFullDiskKeepsTheOldFile) {
    StartWithGameActions();
    input.reset();
    const uint64_t inode = InodeOf(FilePath());
    StartWithGameActions();
    input.reset();
    EXPECT_EQ(InodeOf(FilePath()), inode);

    const std::vector<uint8_t> before = ReadAll(FilePath());
    StartWithGameActions();
    input->FindAction(8)->boundCode = 31;
    // The hook fails the write step alone and answers 0, no fault, for the others. It must be in
    // place before the reset, whose destructor does the save.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    input.reset();
    OsSetSaveFault(nullptr);
    EXPECT_EQ(ReadAll(FilePath()), before);
    EXPECT_NE(ReadText(dir / "log.txt").find("controls.bin: write: No space left on device"), std::string::npos);
}

TEST_F(ControlsFileTest, SavedBindingsComeBackOnTheNextStart) {
    StartWithGameActions();
    input->FindAction(8)->boundCode = 30;   // Shoot on A
    input->FindAction(9)->boundCode = 2;    // pad Shoot on B
    input->FindAction(29)->boundCode = 0;   // Toggle Chat unbound
    input.reset();                          // the destructor saves

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(OsReadFile(FilePath(), bytes));
    // Unbound actions are written too, with code 0, so the size depends only on the number of
    // actions.
    ASSERT_EQ(bytes.size(), 4u + 8u * kGameInputActionCount);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), Words({1, 0, 200}))
        << "version 1, then (id, code) of the first action, little-endian";

    EXPECT_EQ(StartWithGameActions(), 1u);
    EXPECT_EQ(input->FindAction(8)->boundCode, 30u);
    EXPECT_EQ(input->FindAction(8)->editedCode, 30u);
    EXPECT_EQ(input->FindAction(9)->boundCode, 2u);
    EXPECT_EQ(input->FindAction(29)->boundCode, 0u) << "an unbound action stays unbound";
    EXPECT_EQ(input->FindAction(0)->boundCode, 200u);
}

TEST_F(ControlsFileTest, UnknownIdsAreSkippedAndActionsTheFileLacksTakeTheirDefaults) {
    WriteFile(Words({1, 777, 5, 8, 31}));
    EXPECT_EQ(StartWithGameActions(), 1u);
    EXPECT_EQ(input->FindAction(8)->boundCode, 31u);
    EXPECT_EQ(input->FindAction(10)->boundCode, input->FindAction(10)->defaultCode) << "never left unbound";
    EXPECT_EQ(input->FindAction(9)->boundCode, input->FindAction(9)->defaultCode) << "a pad action too";
    EXPECT_FALSE(OsFileExists(FilePath() + ".bad")) << "a sound file of fewer actions is no damage";
    EXPECT_NE(ReadText(dir / "log.txt").find("actions it does not hold take their defaults"), std::string::npos);
}

TEST_F(ControlsFileTest, AStartWithoutActionsLeavesTheFileAlone) {
    const std::vector<uint8_t> mine = Words({1, 8, 30, 10, 31});
    WriteFile(mine);
    Start();  // the game never registered its actions
    // With no actions registered, a save here would replace the user's bindings with an empty set.
    input.reset();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(OsReadFile(FilePath(), bytes));
    EXPECT_EQ(bytes, mine);
}

TEST_F(ControlsFileTest, AFailedStartLeavesTheFileAlone) {
    const std::vector<uint8_t> mine = Words({1, 8, 30});
    WriteFile(mine);
    {
        // A run whose recorded input cannot be read: no devices at all.
        ScopedEnv headless("KELTO_HEADLESS", "1");
        ScopedEnv script("KELTO_INPUT_SCRIPT", dir / "missing.txt");
        // Built after both variables are set and destroyed at the end of the block, while they
        // still hold, so its destructor has run before the file is read below.
        CInput failed;
        EXPECT_EQ(failed.errorCode, 1u);
        failed.Update();
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(OsReadFile(FilePath(), bytes));
    EXPECT_EQ(bytes, mine);
}

TEST_F(ControlsFileTest, PadDefaultsDependOnAnXboxPadInSlotZero) {
    Start();
    // Of the two pad codes, 5 is the default with an Xbox pad and 7 the one without.
    input->AddAction(100, "Fire", kInputKindPad, 5, 7, 0);
    input->AddAction(101, "Jump", kInputKindKeyboard, 57, 0, 80);
    EXPECT_EQ(input->LoadControls(), 0u);
    EXPECT_EQ(input->FindAction(100)->boundCode, 7u) << "no Xbox pad: the alternative default";
    EXPECT_EQ(input->FindAction(101)->boundCode, 57u);
    input.reset();
    // The reset has just saved code 7 for action 100; left in place, it would be loaded instead of
    // the default being chosen anew.
    OsDeleteFile(FilePath());

    // Attached before Start, so that the new input object finds the pad by the time the defaults
    // are chosen.
    device.AttachPad("Xbox One Controller", "Xbox One Controller");
    Start();
    input->AddAction(100, "Fire", kInputKindPad, 5, 7, 0);
    EXPECT_EQ(input->LoadControls(), 0u);
    EXPECT_EQ(input->FindAction(100)->boundCode, 5u);
}
