// Every level and template the data set ships, compiled from its description
// with the builder's own compiler, opened in a real editor and put through the
// full level check: no critical line, and every other line the check reports
// is named in a comment of the description that says why it stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/level_check.h"
#include "editor/level_editor.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace {

namespace fs = std::filesystem;

// One shipped level: the sequence it is checked under, its name and its folder.
struct ShippedLevel {
    std::string sequence;
    std::string name;
    fs::path folder;
};

std::string ReadWhole(const fs::path& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(OsReadFile(path.string(), bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
}

std::vector<ShippedLevel> ShippedLevels() {
    std::vector<ShippedLevel> levels;
    std::vector<fs::path> sequences;
    for (const auto& entry : fs::directory_iterator(BuiltInLevelsFolder()))
        if (entry.is_directory() && fs::exists(entry.path() / "sequence.txt"))
            sequences.push_back(entry.path());
    std::sort(sequences.begin(), sequences.end());
    for (const fs::path& folder : sequences) {
        SequenceDescription sequence;
        std::string error;
        const fs::path path = folder / "sequence.txt";
        EXPECT_TRUE(ParseSequenceDescription(path.string(), ReadWhole(path), sequence, error)) << error;
        for (const std::string& level : sequence.levels)
            levels.push_back({folder.filename().string(), level, folder / level});
    }
    std::vector<fs::path> templates;
    for (const auto& entry : fs::directory_iterator(LevelTemplatesFolder()))
        if (entry.is_directory() && fs::exists(entry.path() / "level.txt"))
            templates.push_back(entry.path());
    std::sort(templates.begin(), templates.end());
    for (const fs::path& folder : templates)
        levels.push_back({"Templates", folder.filename().string(), folder});
    return levels;
}

// The description's comment lines, each without its '#'.
std::vector<std::string> CommentLines(const std::string& text) {
    std::vector<std::string> comments;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#')
            comments.push_back(line.substr(first + 1));
        at = end + 1;
    }
    return comments;
}

class ShippedLevelsCheckTest : public LevelTest {
protected:
    void TearDown() override {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // The level as the builder compiles it, with its scripts, in a sequence
    // of the player's own, opened in the editor.
    CLevelEditor* Open(const ShippedLevel& level, std::string& description) {
        description = ReadWhole(level.folder / "level.txt");
        CompiledLevel compiled;
        std::string error;
        EXPECT_TRUE(CompileLevelDescription((level.folder / "level.txt").string(), description, level.name, compiled,
                                            error))
            << error;
        if (!error.empty())
            return nullptr;
        state.reset();
        delete game->currentCollection;
        game->currentCollection = new CLevelCollection(level.sequence);
        game->userSequence = 1;
        WriteTestFile(ModLevelFilePath(level.sequence, level.name), compiled.file);
        for (const ListedScript& script : compiled.scripts)
            WriteTestFile(ModItemFilePath(level.sequence, level.name) + script.name,
                          [&] {
                              const std::string text = ReadWhole(level.folder / script.name);
                              return std::vector<uint8_t>(text.begin(), text.end());
                          }());
        CLevelEditor& editor = MakeEditor(level.name.c_str());
        EXPECT_EQ(editor.loadResult, kResultSuccess) << level.folder;
        // The editor shapes loaded walls as its frames draw them; no frame runs here, and the
        // check tests points against their edges.
        editor.MarkLinkedHulls();
        return editor.loadResult == kResultSuccess ? &editor : nullptr;
    }
};

TEST_F(ShippedLevelsCheckTest, EveryShippedLevelPassesAndExplainsWhatTheFullCheckReports) {
    const std::vector<ShippedLevel> levels = ShippedLevels();
    // The sequences and templates are there: an empty walk would prove nothing.
    ASSERT_GE(levels.size(), 10u);
    for (const ShippedLevel& level : levels) {
        SCOPED_TRACE(level.folder.string());
        std::string description;
        CLevelEditor* editor = Open(level, description);
        if (!editor)
            continue;
        editor->CheckLevel(1);
        EXPECT_EQ(editor->checkResults.GetCount(), 0) << "a critical rule fails";
        editor->CheckLevel(0);
        const std::vector<std::string> comments = CommentLines(description);
        for (int32_t i = 0; i < editor->checkResults.GetCount(); ++i) {
            const auto* result = static_cast<const LevelCheckResult*>(editor->checkResults.GetAt(i));
            EXPECT_EQ(result->critical, 0u) << result->text;
            const bool explained = std::any_of(comments.begin(), comments.end(), [&](const std::string& comment) {
                return comment.find(result->text) != std::string::npos;
            });
            EXPECT_TRUE(explained) << "not mended and not explained in a comment: " << result->text;
        }
        editor->ClearCheckResults();
    }
}

}  // namespace
