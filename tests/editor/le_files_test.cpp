/*
 * Drives the editor's file handling against real files: the preset library, the parameter
 * clipboard, patterns and the editor settings. A test puts exact bytes on disk or lets the editor
 * write them, calls the editor, then checks the result code, the lists in memory, the bytes left
 * on disk and the dialog shown. The two words 1 and 64 at the start of a library or pattern file
 * are the format and record version that the editor accepts as current. State on the editor, such
 * as selections, load flags and the open dialog, lasts from one table case to the next, so the
 * loops reset it before each check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "menus/main_menu.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/editor/damaged_files.h"
#include "tests/editor/editor_files_fixture.h"

namespace {

// A library file: format and record version, then the presets' records
// (an empty name list writes none), cut to keep bytes when keep is given.
std::vector<uint8_t> LibraryBytes(uint32_t format, uint32_t version, const std::vector<const CPreset*>& presets,
                                  size_t cutBy = 0) {
    // The two header words take 8 bytes, so a library with no presets is exactly those 8 bytes.
    // The version given here only changes the header: Write is not told of it, and the records
    // come out the same for 63, 64 and 65.
    ByteWriter writer;
    writer.WriteU32(format);
    writer.WriteU32(version);
    for (const CPreset* preset : presets)
        preset->Write(writer);
    std::vector<uint8_t> bytes = writer.GetBytes();
    // The last cutBy bytes are dropped, and 0 keeps the whole file. cutBy must not exceed the
    // file's size, because the unsigned subtraction would wrap to a huge length.
    bytes.resize(bytes.size() - cutBy);
    return bytes;
}

// Names come back in list order, so comparing the result checks the order of the presets as well
// as which ones are there.
std::vector<std::string> Names(const NX_CPtrArray& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        names.emplace_back(list.Get<CPreset>(i)->name);
    return names;
}

// Adds the library helpers to the fixture, so that one test can load several library files in turn
// with the same editor.
class LeFilesTest : public EditorFilesTest {
protected:
    // The library is read afresh from its file.
    int32_t Reread() {
        // The presets are deleted while the list still holds them, since their pointers can't be
        // reached through it afterwards. A test that added its own presets must not use those
        // pointers after this call.
        for (int32_t i = 0; i < editor->presetLibrary.GetCount(); ++i)
            delete editor->presetLibrary.Get<CPreset>(i);
        editor->presetLibrary.RemoveAll();
        // Selection 1 holds pointers into the library, which would dangle once the presets are
        // deleted.
        editor->presetSelection[1].RemoveAll();
        // With the loaded flag still set, ReadPresetLibrary would answer at once without opening
        // the file. The blocked flag is cleared too, so that a refused library from an earlier
        // case has no effect on this one.
        editor->presetLibraryLoaded = 0;
        editor->presetLibraryBlocked = 0;
        return editor->ReadPresetLibrary();
    }
    void WriteLibrary(const std::vector<uint8_t>& bytes) { WriteTestFile(PresetLibraryPath(), bytes); }
};

TEST_F(LeFilesTest, TheLibraryRoundTripsOlderAndRefusesNewerVersions) {
    CPreset zeta(5, kElementBall, "Zeta", 0), alpha(6, kElementBall, "Alpha", 0);
    struct Case {
        const char* what;
        uint32_t format, version;
        int32_t result;
        std::vector<std::string> names;
        bool rewritten;  // at format 1, version 64, sorted
    };
    // The names are given out of order on purpose. The current file is read as Zeta, Alpha and
    // keeps that order, while the one with record version 63 comes back as Alpha, Zeta and is
    // saved again as version 64, which shows that the upgrade sorts.
    const Case cases[] = {
        {"current", 1, 64, kResultSuccess, {"Zeta", "Alpha"}, false},
        {"older record version", 1, 63, kResultSuccess, {"Alpha", "Zeta"}, true},
        {"newer record version", 1, 65, kResultNewerFile, {}, false},
        {"newer format", 2, 64, kResultNewerFile, {}, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = LibraryBytes(c.format, c.version, {&zeta, &alpha});
        WriteLibrary(bytes);
        EXPECT_EQ(Reread(), c.result) << c.what;
        EXPECT_EQ(Names(editor->presetLibrary), c.names) << c.what;
        // The file is read before the explicit write below, so a change seen here was made by the
        // reading alone.
        const std::vector<uint8_t> after = FileBytes(PresetLibraryPath());
        if (c.rewritten)
            EXPECT_EQ(after, LibraryBytes(1, 64, {&alpha, &zeta})) << c.what;
        else
            EXPECT_EQ(after, bytes) << c.what << ": left as it was";
        // A library of a newer version is never written over.
        editor->WritePresetLibrary();
        // Only the refused files are compared after the write. A successful library may be written
        // again by that call, and its bytes are not checked a second time.
        if (c.result != kResultSuccess) {
            EXPECT_EQ(FileBytes(PresetLibraryPath()), bytes) << c.what;
        }
    }
    // Later calls answer at once.
    EXPECT_EQ(editor->ReadPresetLibrary(), kResultSuccess);
}

TEST_F(LeFilesTest, ANewerLibraryStopsTheEditorWithItsCode) {
    CPreset one(5, kElementBall, "One", 0);
    // The file has to be in place before the editor is made, because the code is expected in
    // loadResult as soon as MakeEditor returns. Format 2 is one above the current one, so it
    // counts as newer and not as damage.
    WriteLibrary(LibraryBytes(2, 64, {&one}));
    state.reset();
    editor = &MakeEditor(kLevel);
    EXPECT_EQ(editor->loadResult, kResultNewerFile);
}

TEST_F(LeFilesTest, AVersionWordFarBeyondOursIsDamageNotANewerLibrary) {
    CPreset one(5, kElementBall, "One", 0);
    struct Case {
        const char* what;
        uint32_t format, version;
        int32_t result;
        bool keptAside;
    };
    // The cases sit on both sides of the limits: format 15 and record version 127 still count as
    // newer, format 16 counts as damage. The flipped words are 1 ^ 0xFF = 254 and 64 ^ 0xFF = 191,
    // both too large to be believed, and a zero in either word is damage as well. Damage gives
    // success, since the editor goes on without that file.
    const Case cases[] = {
        {"ours", 1, 64, kResultSuccess, false},
        {"a newer format", 2, 64, kResultNewerFile, false},
        {"a newer record version", 1, 65, kResultNewerFile, false},
        {"the newest plausible", 15, 127, kResultNewerFile, false},
        {"a format far beyond", 16, 64, kResultSuccess, true},
        {"a flipped first byte", 1 ^ 0xFF, 64, kResultSuccess, true},
        {"a flipped record version", 1, 64 ^ 0xFF, kResultSuccess, true},
        {"format 0", 0, 64, kResultSuccess, true},
        {"record version 0", 1, 0, kResultSuccess, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy kept by the previous case would otherwise still lie there and could hide that
        // this case made none.
        std::filesystem::remove_all(PresetLibraryPath() + ".bad");
        const std::vector<uint8_t> bytes = LibraryBytes(c.format, c.version, {&one});
        WriteLibrary(bytes);
        EXPECT_EQ(Reread(), c.result);
        // This checks both directions: a damaged file must be found whole under the .bad name, and
        // for the other cases no such copy may be there.
        EXPECT_EQ(FileBytes(PresetLibraryPath() + ".bad") == bytes, c.keptAside);
        if (c.result == kResultNewerFile) {
            EXPECT_EQ(FileBytes(PresetLibraryPath()), bytes) << "never written over";
        }
    }
    // The message of a newer library names the file.
    EXPECT_NE(GetResultMessage(kResultNewerFile, nullptr).text.find("\"PresetLibrary.bin\""), std::string::npos);
}

TEST_F(LeFilesTest, EveryKindOfDamagedLibraryIsKeptAsideNamedAndWrittenAgain) {
    CPreset one(5, kElementBall, "One", 0);
    // One whole library is the starting point for each kind of damage, so the cases differ only in
    // what is done to it.
    const std::vector<uint8_t> whole = LibraryBytes(1, 64, {&one});
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(PresetLibraryPath() + ".bad");
        // The last argument is one byte more than kMaxEditorFileBytes, the smallest size beyond
        // that limit.
        PutDamaged(PresetLibraryPath(), whole, c.kind, 0, kMaxEditorFileBytes + 1);
        // The dialog is closed first, so the message page found open below was opened by this read
        // and not by an earlier case.
        editor->panel->openDialog = 0;
        EXPECT_EQ(Reread(), kResultSuccess) << "the editor opens";
        EXPECT_TRUE(Names(editor->presetLibrary).empty());
        // Only the presence of the copy is checked, not its bytes, so the same line serves
        // whatever the damage left at the path.
        EXPECT_NE(OsGetPathKind(PresetLibraryPath() + ".bad"), OsPathKind::Missing) << "kept aside";
        EXPECT_EQ(FileBytes(PresetLibraryPath()), LibraryBytes(1, 64, {})) << "written again";
        EXPECT_EQ(editor->panel->openDialog, kLePageMessage);
        const CMenuPanel* list = editor->panel->pages[kLePageMessage]->panels->Get<CMenuPanel>(0);
        // The test stops here if the page has no lines, because the next line reads the first
        // item.
        ASSERT_GT(list->items->GetCount(), 0);
        EXPECT_NE(std::string(list->items->Get<CMenuItem>(0)->desc.text).find("PresetLibrary.bin"), std::string::npos);
    }
    std::filesystem::remove_all(PresetLibraryPath() + ".bad");
}

TEST_F(LeFilesTest, ATruncatedLibraryKeepsWhatWasReadAndIsKeptAside) {
    CPreset a(5, kElementBall, "A", 0), b(6, kElementBall, "B", 0), c(7, kElementBall, "C", 0);
    // Cutting 3 bytes leaves the record of C incomplete while A and B before it stay whole.
    // Reading keeps A and B, and the new file is the same as a library written with just these
    // two.
    const std::vector<uint8_t> damaged = LibraryBytes(1, 64, {&a, &b, &c}, 3);
    WriteLibrary(damaged);
    EXPECT_EQ(Reread(), kResultSuccess);
    EXPECT_EQ(Names(editor->presetLibrary), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(FileBytes(PresetLibraryPath() + ".bad"), damaged) << "the damaged file is kept whole";
    EXPECT_EQ(FileBytes(PresetLibraryPath()), LibraryBytes(1, 64, {&a, &b}));
    EXPECT_EQ(editor->panel->openDialog, kLePageMessage) << "the panel says so";
}

TEST_F(LeFilesTest, BuiltInLibraryPresetsAreNeverWrittenReplacedOrRemoved) {
    CPreset* builtIn = new CPreset(5, kElementBall, "Shared", 1);
    CPreset* user = new CPreset(6, kElementBall, "Mine", 0);
    CPreset* twin = new CPreset(8, kElementBall, "Shared", 0);
    // Reading comes before the presets are added, because Reread deletes whatever the library
    // holds.
    ASSERT_EQ(Reread(), kResultSuccess);
    editor->presetLibrary.Add(builtIn);
    editor->presetLibrary.Add(user);
    editor->presetLibrary.Add(twin);
    editor->WritePresetLibrary();
    // This deletes builtIn, user and twin along with the rest of the list. The test doesn't touch
    // them again and works on with what was read from the file.
    Reread();
    EXPECT_EQ(Names(editor->presetLibrary), (std::vector<std::string>{"Mine", "Shared"})) << "only user presets";
    // Back in memory: a level preset of the built-in's name replaces nothing.
    CPreset* again = new CPreset(5, kElementBall, "Shared", 1);
    editor->presetLibrary.InsertAt(again, 0);
    CPreset* level = AddLevelPreset("Shared");
    // Selection 0 holds level presets and selection 1 library presets. Each of the two commands
    // below works from its own one.
    editor->presetSelection[0].Add(level);
    editor->AddPresetsToLibrary();
    // The count stays at 3 because the library already has a user preset named "Shared": the level
    // preset doesn't become a fourth entry.
    EXPECT_EQ(editor->presetLibrary.GetCount(), 3);
    // Removing by the built-in one removes nothing; by the user one, only user presets.
    editor->presetSelection[1].Add(again);
    editor->RemovePresetsFromLibrary();
    EXPECT_EQ(editor->presetLibrary.GetCount(), 3);
    editor->presetSelection[1].RemoveAll();
    for (int32_t i = 0; i < editor->presetLibrary.GetCount(); ++i) {
        CPreset* preset = editor->presetLibrary.Get<CPreset>(i);
        // Two presets are named "Shared" at this point, so the name alone isn't enough to pick the
        // user's one.
        if (!preset->builtIn && std::strcmp(preset->name, "Shared") == 0)
            editor->presetSelection[1].Add(preset);
    }
    editor->RemovePresetsFromLibrary();
    EXPECT_EQ(Names(editor->presetLibrary), (std::vector<std::string>{"Mine", "Shared"}));
    // Comparing the pointer shows that the remaining "Shared" is the built-in one. It was inserted
    // at index 0 and now follows "Mine", so the list is in name order again.
    EXPECT_EQ(editor->presetLibrary.Get<CPreset>(1), again);
}

TEST_F(LeFilesTest, AddingToTheLibraryUpdatesSameKindAndGivesFreeIds) {
    ASSERT_EQ(Reread(), kResultSuccess);
    CPreset* level = AddLevelPreset("Ball");
    // A library preset with the level preset's id, and one that holds the
    // level's next free id: the moved one takes an id free in both.
    CPreset* sameId = new CPreset(level->id, kElementBall, "Other", 0);
    // NewPresetId is asked after the level preset was added, so it gives the id the level would
    // use next. Taking it for a library preset makes that id free in the level but taken in the
    // library.
    CPreset* nextFree = new CPreset(editor->NewPresetId(), kElementBall, "Third", 0);
    editor->presetLibrary.Add(sameId);
    editor->presetLibrary.Add(nextFree);
    editor->presetSelection[0].Add(level);
    editor->AddPresetsToLibrary();
    // Other, Third and the added Ball. The library had no preset named "Ball", so the level preset
    // was added and replaced nothing.
    ASSERT_EQ(editor->presetLibrary.GetCount(), 3);
    // In a clash of ids the library preset moves and the level preset keeps its id.
    EXPECT_NE(sameId->id, level->id);
    EXPECT_NE(sameId->id, nextFree->id) << "free among the library's ids too";
    // The new id must not belong to a level preset either, or the next exchange between the two
    // lists would clash again.
    EXPECT_EQ(editor->FindPresetById(sameId->id), nullptr);
    // A wall of that name in the library is another kind: left alone.
    CPreset* wall = AddLevelPreset("Third", kElementWall);
    editor->presetSelection[0].RemoveAll();
    editor->presetSelection[0].Add(wall);
    editor->AddPresetsToLibrary();
    EXPECT_EQ(nextFree->elementType, kElementBall);
}

TEST_F(LeFilesTest, LibraryPresetsComeIntoTheLevelWithAStep) {
    ASSERT_EQ(Reread(), kResultSuccess);
    CPreset* offered = new CPreset(5, kElementBall, "Offered", 0);
    editor->presetLibrary.Add(offered);
    // The offered preset goes into selection 1, the library's, since that is what
    // AddLibraryPresetsToLevel takes from.
    editor->presetSelection[1].Add(offered);
    const int32_t before = editor->presets.GetCount();
    editor->AddLibraryPresetsToLevel();
    EXPECT_EQ(editor->presets.GetCount(), before + 1);
    CPreset* copy = editor->FindPresetByName("Offered");
    ASSERT_NE(copy, nullptr);
    // The preset that came in is also made the one to place next, so the user can put it down
    // without choosing it.
    EXPECT_EQ(editor->placementPreset, copy);
    EXPECT_EQ(editor->placementCategory, 0u);
    // Bringing in a preset counts as a change of the level: it adds an undo step and clears the
    // saved flag.
    EXPECT_EQ(Codes(0).back(), kUndoAddPreset);
    EXPECT_EQ(editor->saved, 0u);
}

TEST_F(LeFilesTest, ParametersPasteOnlyOntoAPresetOfTheSameType) {
    CPreset* source = AddLevelPreset("Source");
    CPreset* other = AddLevelPreset("Other", kElementWall);
    // openPresets[1] is both the preset copied from and the one pasted onto, so it is set again
    // before each paste.
    editor->openPresets[1] = source;
    editor->CopyPresetParameters();
    ASSERT_TRUE(Exists(ClipboardFilePath()));
    // A refused paste must not leave an undo step, so the number of steps is compared before and
    // after.
    const size_t steps = Codes(0).size();
    editor->openPresets[1] = other;
    editor->PastePresetParameters();
    EXPECT_EQ(Codes(0).size(), steps) << "another type: nothing";
    CPreset* target = AddLevelPreset("Target");
    editor->openPresets[1] = target;
    editor->PastePresetParameters();
    EXPECT_EQ(Codes(0).back(), kUndoParameterPaste);
    EXPECT_EQ(target->CompareProperties(*source), 1u);
    // A clipboard of a newer record version pastes nothing.
    std::vector<uint8_t> bytes = FileBytes(ClipboardFilePath());
    // The clipboard starts with its record version, low byte first, so changing this byte from 64
    // to 65 makes the file one version too new. The target would otherwise fit, as the paste
    // before this one shows.
    bytes[0] = 65;
    WriteTestFile(ClipboardFilePath(), bytes);
    const size_t now = Codes(0).size();
    editor->PastePresetParameters();
    EXPECT_EQ(Codes(0).size(), now);
}

TEST_F(LeFilesTest, APatternRoundTripsThroughTheTools) {
    RecordTool& tool = Install<RecordTool>(kEditorToolEntity);
    editor->patternBank = 3;
    tool.record = 42;
    // The file starts with format 1 and record version 64. The tool's record 42 follows the first
    // count, which makes seven words or 28 bytes in all.
    editor->WritePattern(4);
    // The bank stands in the name as it is and the slot is counted from one: bank 3 and slot 4
    // give "35".
    const std::string path = PatternFilePath(3, 4, 0);
    EXPECT_NE(path.find("Pattern35.bin"), std::string::npos) << path;
    // The wall tool's preset count, then the entity record, then the wall,
    // sensor and door tools' (empty) counts.
    EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{1, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Counted before loading, to show that the whole paste makes a single undo step, however many
    // tools take part.
    const size_t steps = Codes(0).size();
    editor->LoadPattern(4);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 42);
    EXPECT_EQ(tool.seenVersion, 64u) << "the record version reaches the tools";
    EXPECT_EQ(Codes(0).size(), steps + 1);
    EXPECT_EQ(Codes(0).back(), kUndoPatternImport);
    // The remap serves only while a paste runs. It must be gone afterwards, so that later reads
    // are not changed by it.
    EXPECT_EQ(editor->pasteRemap, nullptr);
    // A crash from here restores the pasted level: the index on disk names
    // the step, which holds the level as it is now.
    ASSERT_EQ(ReadEditorHistoryIndex(), editor->undoIndex[0]);
    // The level is saved to a scratch file, so that the state file of the step can be compared
    // with it byte for byte.
    const std::string now = EditorRuntimeFolder(0) + "now.lvl";
    ASSERT_EQ(editor->SaveLevel(now.c_str(), 1), 1u);
    EXPECT_EQ(FileBytes(EditorStateFilePath(editor->undoIndex[0], 0, 0)), FileBytes(now));
}

TEST_F(LeFilesTest, AFailedPasteRestoresTheLevelByteForByte) {
    RecordTool& tool = Install<RecordTool>(kEditorToolEntity);
    CLeTool& mixed = Mixed();
    tool.record = 42;
    // This writes the good pattern to bank 1, slot 0, which the cases below read from or replace.
    editor->WritePattern(0);
    struct Case {
        const char* what;
        uint32_t subMode;
        std::vector<uint8_t> file;  // empty: the written pattern
        int32_t validation;
        int32_t dialog;  // 28: the limit and import messages; 23: the plain message
        const char* text;
    };
    // The cases fail at different depths. The validation ones read a good pattern and are then
    // refused, so the level has already been touched, while the newer ones are stopped by their
    // header. The last file has 9 bytes: the two header words and one byte of the word after them.
    const Case cases[] = {
        {"validation fails", kToolSubModeNormal, {}, kToolUnresolvedLink, 28, "Relinking all elements failed."},
        {"validation fails in transform", kToolSubModeTransform, {}, kToolUnresolvedLink, 28,
         "Relinking all elements failed."},
        {"a newer record version", kToolSubModeNormal, {1, 0, 0, 0, 65, 0, 0, 0, 42, 0, 0, 0}, kToolReadOk, 23,
         "Unable to paste the pattern, invalid file version.\nUpdate Kelto Pardovel."},
        {"a newer format", kToolSubModeTransform, {2, 0, 0, 0, 64, 0, 0, 0, 42, 0, 0, 0}, kToolReadOk, 23,
         "Unable to paste the pattern, invalid file version.\nUpdate Kelto Pardovel."},
        {"a record cut short", kToolSubModeNormal, {1, 0, 0, 0, 64, 0, 0, 0, 42}, kToolReadOk, 23,
         "Unable to paste the pattern."},
    };
    // Kept in memory because the cases overwrite the file, and the ones with an empty file need
    // the original back.
    const std::vector<uint8_t> written = FileBytes(PatternFilePath(1, 0, 0));
    for (const Case& c : cases) {
        mixed.subMode = c.subMode;
        // Setting subMode alone is not enough: the editor is told of the change here and again
        // after the case, when the mode is set back.
        if (c.subMode == kToolSubModeTransform)
            editor->OnTransformModeChanged();
        WriteTestFile(PatternFilePath(1, 0, 0), c.file.empty() ? written : c.file);
        tool.validation = c.validation;
        // Level 7 differs from the pattern's 42, so a value left behind by the failed paste would
        // show. The change comes before the snapshots and so belongs to the state to be restored.
        Change(7);
        const std::vector<uint8_t> before = LevelBytes();
        // Both histories are recorded, since a failed paste must leave the steps and the current
        // index alone in either one, whichever mode it ran in.
        const std::vector<uint32_t> codes[2] = {Codes(0), Codes(1)};
        const int32_t index[2] = {editor->undoIndex[0], editor->undoIndex[1]};
        editor->LoadPattern(0);
        EXPECT_EQ(LevelBytes(), before) << c.what;
        EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 7) << c.what;
        for (int32_t h = 0; h < 2; ++h) {
            EXPECT_EQ(Codes(h), codes[h]) << c.what << " history " << h;
            EXPECT_EQ(editor->undoIndex[h], index[h]) << c.what << " history " << h;
        }
        EXPECT_EQ(editor->panel->openDialog, c.dialog) << c.what;
        const CMenuPanel* shown = editor->panel->pages[c.dialog]->panels->Get<CMenuPanel>(0);
        ASSERT_GT(shown->items->GetCount(), 0) << c.what;
        EXPECT_STREQ(shown->items->Get<CMenuItem>(0)->desc.text, c.text) << c.what;
        // The next case must open its own dialog, and the check above would pass on one left open.
        editor->panel->openDialog = 0;
        if (c.subMode == kToolSubModeTransform) {
            mixed.subMode = kToolSubModeNormal;
            editor->OnTransformModeChanged();
        }
    }
}

TEST_F(LeFilesTest, EditorSettingsNameTheSequenceAndLevelWithoutTerminators) {
    struct Case {
        const char* level;
        std::vector<uint8_t> bytes;
    };
    // After the word 1 each name is stored as a length word and its characters. "Mine" and "Cave"
    // have length 4 with no zero byte after them, and an empty level name is a length of 0 with
    // nothing following.
    const Case cases[] = {
        {"Cave", {1, 0, 0, 0, 4, 0, 0, 0, 'M', 'i', 'n', 'e', 4, 0, 0, 0, 'C', 'a', 'v', 'e'}},
        {"", {1, 0, 0, 0, 4, 0, 0, 0, 'M', 'i', 'n', 'e', 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::snprintf(editor->levelName, sizeof editor->levelName, "%s", c.level);
        EXPECT_EQ(editor->WriteEditorSettings(), 1u) << c.level;
        EXPECT_EQ(FileBytes(EditorSettingsPath(0)), c.bytes) << "level \"" << c.level << "\"";
    }
    // The loop leaves the level name empty, so the fixture's own name is put back before the test
    // ends.
    std::snprintf(editor->levelName, sizeof editor->levelName, "%s", kLevel);
}

}  // namespace
