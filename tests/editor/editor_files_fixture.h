#pragma once
// An editor open on "Mine/Cave" of the player's own sequences, with the
// helpers the tests of its files share: the level's bytes as saved, files
// read back, a mixed tool whose sub-mode a test sets, and a tool that reads
// a pattern record and fails its validation on demand.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

// Writes one u32 record as its selection; reading it back sets the level's
// minimum score to the record (a change the paste makes), then validation
// answers what the test asks.
class RecordTool final : public CLeTool {
public:
    explicit RecordTool(CLevelEditor* editor) : CLeTool(editor) { kindId = kEditorToolEntity; }
    void Deactivate(uint32_t) override {}
    void Reset() override {}
    void PropertyMenu() override {}
    uint32_t IsSelectionEditable() override { return 0; }
    int32_t GetCount() override { return 0; }
    void ClearSelection() override {}
    void WriteSelection(ByteWriter& writer) override { writer.WriteU32(record); }
    int32_t ReadSelection(ByteReader& reader, uint32_t version) override {
        seenVersion = version;
        uint32_t value = 0;
        if (!reader.ReadU32(value))
            return kToolReadDamaged;
        owner->levelHeader.defaultPlayerLevel = int32_t(value);
        return kToolReadOk;
    }
    int32_t Validate() override { return validation; }
    uint32_t record = 777;
    uint32_t seenVersion = 0;
    int32_t validation = kToolReadOk;
};

class EditorFilesTest : public LevelTest {
protected:
    static constexpr const char* kSequence = "Mine";
    static constexpr const char* kLevel = "Cave";

    void SetUp() override {
        LevelTest::SetUp();
        game->currentCollection = new CLevelCollection(kSequence);
        game->userSequence = 1;
        WriteTestFile(ModLevelFilePath(kSequence, kLevel), LevelFileBytes(PlayableLevelHeader()));
        OpenEditor();
    }
    void TearDown() override {
        OsSetSaveFault(nullptr);
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }
    void OpenEditor() {
        editor = &MakeEditor(kLevel);
        ASSERT_EQ(editor->loadResult, kResultSuccess);
    }

    // The level as a step file holds it, byte for byte.
    std::vector<uint8_t> LevelBytes() {
        const std::string path = EditorRuntimeFolder(1) + "probe.lvl";
        EXPECT_EQ(editor->SaveLevel(path.c_str(), 1), 1u);
        std::vector<uint8_t> bytes = FileBytes(path);
        OsDeleteFile(path);
        return bytes;
    }
    static std::vector<uint8_t> FileBytes(const std::string& path) {
        std::vector<uint8_t> bytes;
        OsReadFile(path, bytes);
        return bytes;
    }
    static bool Exists(const std::string& path) { return OsGetPathKind(path) == OsPathKind::File; }
    std::string LevelFile() const { return ModLevelFilePath(kSequence, kLevel); }
    std::string BackupFile(const char* name) const { return editor->BackupFolder(name) + kLevel + ".lvl"; }

    // The editor ends as a crash ends it, and starts again: its runtime
    // folder stays as it was at this moment.
    CLevelEditor& Restart() {
        const std::string shared = SharedEditorRuntimeFolder(0);
        const std::string held = shared.substr(0, shared.size() - 1) + ".held";
        std::filesystem::remove_all(held);
        std::filesystem::copy(shared, held, std::filesystem::copy_options::recursive);
        state.reset();
        std::filesystem::remove_all(shared);
        std::filesystem::rename(held, shared);
        OpenEditor();
        return *editor;
    }

    // A change of the level that every step file shows.
    void Change(int32_t score, uint32_t code = 18) {
        editor->levelHeader.defaultPlayerLevel = score;
        editor->OnPropertyChanged(code);
    }
    std::vector<uint32_t> Codes(int32_t history) const {
        std::vector<uint32_t> codes;
        const NX_CPtrArray& list = editor->undoActions[history];
        for (int32_t i = 0; i < list.GetCount(); ++i)
            codes.push_back(*static_cast<const uint32_t*>(list.GetAt(i)));
        return codes;
    }

    // A user preset of the level.
    CPreset* AddLevelPreset(const char* name, uint32_t type = kElementBall) {
        CPreset* preset = new CPreset(editor->NewPresetId(), type, name, 0);
        EXPECT_EQ(editor->AddPreset(preset, 0), 1u);
        return preset;
    }

    // Puts a tool of the test's in the slot, for the editor to own.
    template <class Tool>
    Tool& Install(int32_t slot) {
        delete editor->tools[slot];
        Tool* tool = new Tool(editor);
        editor->tools[slot] = tool;
        return *tool;
    }
    // The editor's mixed tool, whose sub-mode picks the active history.
    CLeTool& Mixed() { return *editor->tools[kEditorToolAll]; }

    CLevelEditor* editor = nullptr;
};
