/*
 * Runs the editor's level check on compiled levels by way of a file: Run writes the level where
 * the headless game looks for it, opens it in an editor and hands back what the check found. The
 * constructor starts the game once; a failed start is kept in startFailure, which a later Run
 * reports instead of opening anything. The function that For returns holds a pointer to this
 * object, so the object must outlive it.
 */
#include "tools/databuild/level_check_run.h"

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "editor/level_check.h"
#include "editor/level_editor.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/state_request.h"
#include "platform/os/files.h"
#include "tools/headless/headless_host.h"

namespace {

// The player's own sequence the checked levels are opened from.
constexpr const char* kCheckSequence = "Checked";

}  // namespace

CriticalLevelCheck::CriticalLevelCheck() : host(std::make_unique<HeadlessHost>()) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kelto-levelcheck-XXXXXX").string();
    // mkdtemp fills in the X's of pattern in place, so folder is set after it succeeds; the
    // destructor takes an empty folder to mean that there is nothing to remove.
    if (error || !mkdtemp(pattern.data())) {
        startFailure = "no temporary folder for the headless game";
        return;
    }
    folder = pattern;
    if (!host->Start(folder))
        startFailure = "another game runs in this process";
}

CriticalLevelCheck::~CriticalLevelCheck() {
    // The game is ended before its folder is removed from under it.
    host.reset();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
}

LevelCheck CriticalLevelCheck::For(const std::string& levelName) {
    return [this, levelName](const CompiledLevel& level, std::string& failure) {
        return Run(level, levelName, failure);
    };
}

std::vector<LevelFinding> CriticalLevelCheck::Run(const CompiledLevel& level, const std::string& levelName,
                                                  std::string& failure) {
    std::vector<LevelFinding> findings;
    if (!startFailure.empty()) {
        failure = startFailure;
        return findings;
    }
    CGame& game = *host->game;
    const std::string path = ModLevelFilePath(kCheckSequence, levelName);
    if (!OsCreateDirectories(std::filesystem::path(path).parent_path().string()) ||
        !OsWriteFile(path, level.file.data(), level.file.size())) {
        failure = "cannot write " + path;
        return findings;
    }
    game.currentCollection = new CLevelCollection(kCheckSequence);
    // The game is shared by all checks, so its userSequence is put back once the editor is done,
    // and currentCollection is null again between runs.
    const uint32_t ownSequence = game.userSequence;
    game.userSequence = 1;
    {
        // The editor lives in this inner block, so it is gone before the collection it was opened
        // under is deleted.
        CStateRequest request{};
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", levelName.c_str());
        CLevelEditor editor(request);
        if (editor.loadResult != kResultSuccess) {
            failure = "the editor cannot open the level (result " + std::to_string(editor.loadResult) + ")";
        } else {
            // Loaded walls are shaped when a frame draws them; no frame runs here, and the
            // check tests points against their edges.
            editor.MarkLinkedHulls();
            editor.CheckLevel(1);
            for (int32_t i = 0; i < editor.checkResults.GetCount(); ++i) {
                const auto* result = static_cast<const LevelCheckResult*>(editor.checkResults.GetAt(i));
                findings.push_back({result->target, result->object, result->text});
            }
            editor.ClearCheckResults();
        }
    }
    game.userSequence = ownSequence;
    delete game.currentCollection;
    game.currentCollection = nullptr;
    OsDeleteFile(path);
    return findings;
}
