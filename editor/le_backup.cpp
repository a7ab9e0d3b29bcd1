#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/fog.h"
#include "elements/preset.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

constexpr const char* kAutomaticLastSave = "AutomaticLastSave";
constexpr uint32_t kElementTypeFog = 32;
constexpr int32_t kResultStepDamaged = 56;
// Work folders inside the backup root; '~' is no character of a backup name.
constexpr const char* kStagingPrefix = "~";
constexpr const char* kRestoreStaging = "~restore";
constexpr const char* kRestoreKept = "~kept";
constexpr const char* kRestoreMark = "~restore.mark";  // there while the level's files are being replaced
constexpr const char* kRestorePut = "~put";

std::string WithoutSlash(std::string folder) {
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The plain files of a folder, in name order; false when it cannot be read.
bool ListFiles(const std::string& folder, std::vector<std::string>& names) {
    std::vector<OsFolderEntry> entries;
    if (!OsListFolder(folder, entries))
        return false;
    for (const OsFolderEntry& entry : entries)
        if (entry.kind == OsPathKind::File)
            names.push_back(entry.name);
    return true;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& each : names)
        if (each == name)
            return true;
    return false;
}

// Puts from's file at to in one rename while from keeps it (a second name,
// work, first): at no moment is either missing.
bool PutSecondName(const std::string& from, const std::string& to, const std::string& work) {
    OsDeleteFile(work);
    if (OsLinkFile(from, work) && OsReplaceFile(work, to))
        return true;
    OsDeleteFile(work);
    return CopyUserFile(from, to);
}

bool HasOnlyDots(const char* name) {
    for (const char* c = name; *c; ++c)
        if (*c != '.')
            return false;
    return true;
}

}  // namespace

uint32_t IsBackupNameAllowed(const char* name) {
    if (!name || !*name || HasOnlyDots(name) || name[0] == '~')
        return 0;
    return IsSafePathName(name) ? 1 : 0;
}

std::string CLevelEditor::LevelFolder() const {
    if (!g_Game || !g_Game->currentCollection || !levelName[0])
        return {};
    return ModItemFilePath(ToWide(g_Game->currentCollection->fileName), levelName);
}

std::string CLevelEditor::BackupFolder(const char* name) const {
    const std::string level = LevelFolder();
    if (level.empty() || !name || !*name || !IsSafePathName(name))
        return {};
    return level + "Backup/" + name + "/";
}

uint32_t CLevelEditor::EnsureBackupFolder() {
    const std::string level = LevelFolder();
    if (level.empty())
        return 0;
    const std::string root = level + "Backup";
    if (OsGetPathKind(root) == OsPathKind::Directory)
        return 1;
    return OsCreateDirectory(root) != OsCreateResult::Failed ? 1 : 0;
}

uint32_t CLevelEditor::WriteBackup(const char* name) { return CopyIntoBackup(LevelFolder(), name); }

uint32_t CLevelEditor::KeepLastSaveAs(const char* name) {
    // The last savepoint itself is never a named backup's name.
    if (!name || std::strcmp(name, kAutomaticLastSave) == 0)
        return 0;
    const std::string lastSave = BackupFolder(kAutomaticLastSave);
    if (lastSave.empty() || OsGetPathKind(WithoutSlash(lastSave)) != OsPathKind::Directory)
        return 0;
    return CopyIntoBackup(lastSave, name);
}

uint32_t CLevelEditor::CopyIntoBackup(const std::string& source, const char* name) {
    // 1. Dots only would name the backup root or the level folder itself.
    if (!IsBackupNameAllowed(name) || source.empty())
        return 0;
    // 2. The copy goes to a staging folder first, then takes the backup's name.
    if (!EnsureBackupFolder())
        return 0;
    const std::string target = WithoutSlash(BackupFolder(name));
    const std::string staging = LevelFolder() + "Backup/" + kStagingPrefix + name;
    const std::string kept = staging + ".old";
    // A swap that a crash cut short: the older backup comes back first.
    if (OsGetPathKind(target) == OsPathKind::Missing && OsGetPathKind(kept) == OsPathKind::Directory)
        OsMoveFile(kept, target);
    OsDeleteTree(staging);
    OsDeleteTree(kept);
    // 3. The new backup is made beside the old one: the old one's files
    // first (a file deleted from the level since stays), then the level's.
    const bool hadOld = OsGetPathKind(target) == OsPathKind::Directory;
    bool whole = OsCreateDirectory(staging) != OsCreateResult::Failed;
    if (whole && hadOld)
        whole = CopyFolderTree(target, staging, 0, 0) != 0;
    if (whole)
        whole = CopyFolderTree(source, staging, 0, 0) != 0;
    // Only a whole copy replaces the older backup.
    if (whole && hadOld)
        whole = OsMoveFile(target, kept);
    if (whole && !OsMoveFile(staging, target)) {
        if (hadOld)
            OsMoveFile(kept, target);
        whole = false;
    }
    if (!whole) {
        OsDeleteTree(staging);
        LogMessagef("Editor: the backup \"%s\" could not be written; the older one stays", name);
        return 0;
    }
    OsDeleteTree(kept);
    return 1;
}

void CLevelEditor::DeleteAutomaticLastSave() {
    const std::string folder = BackupFolder(kAutomaticLastSave);
    if (folder.empty())
        return;
    DeleteFolderTree(folder, 1);
    OsRemoveDirectory(WithoutSlash(folder));
}

uint32_t CLevelEditor::RollBackCutRestore() {
    const std::string level = LevelFolder();
    if (level.empty())
        return 1;
    const std::string root = level + "Backup/";
    const std::string mark = root + kRestoreMark;
    const std::string kept = root + kRestoreKept + "/";
    if (OsGetPathKind(mark) == OsPathKind::Missing) {
        // The level was not touched yet, or the restore was finished: the
        // work folders hold nothing that is not elsewhere.
        OsDeleteTree(root + kRestoreStaging);
        OsDeleteTree(root + kRestoreKept);
        return 1;
    }
    // A restore was cut short while it replaced the level's files: the kept
    // ones come back, and what the backup added goes.
    std::vector<std::string> old, present;
    if (!ListFiles(kept, old) || !ListFiles(level, present))
        return 0;
    for (const std::string& file : old)
        if (!PutSecondName(kept + file, level + file, root + kRestorePut))
            return 0;
    for (const std::string& file : present)
        if (!Contains(old, file) && !OsDeleteFile(level + file))
            return 0;
    if (!OsDeleteFile(mark))
        return 0;
    LogMessagef("Editor: a restore of \"%s\" was cut short; the level's files are as they were before it", levelName);
    OsDeleteTree(root + kRestoreStaging);
    OsDeleteTree(root + kRestoreKept);
    return 1;
}

void CLevelEditor::TidyBackupFolder() {
    // A restore cut short goes first: its kept files may be the only copy.
    if (!RollBackCutRestore())
        return;
    const std::string level = LevelFolder();
    std::vector<OsFolderEntry> entries;
    if (level.empty() || !OsListFolder(level + "Backup", entries))
        return;
    const std::string root = level + "Backup/";
    const std::string oldTail = ".old";
    for (const OsFolderEntry& entry : entries) {
        const std::string& name = entry.name;
        if (name.empty() || name[0] != kStagingPrefix[0] || name == kRestoreMark)
            continue;
        // A backup's swap cut short: the older backup comes back.
        const bool older = name.size() > 1 + oldTail.size() &&
                           name.compare(name.size() - oldTail.size(), oldTail.size(), oldTail) == 0;
        const std::string backup = older ? name.substr(1, name.size() - 1 - oldTail.size()) : std::string();
        if (older && OsGetPathKind(root + backup) == OsPathKind::Missing && OsMoveFile(root + name, root + backup))
            continue;
        OsDeleteTree(root + name);
    }
}

uint32_t CLevelEditor::RestoreBackup(const char* name) {
    // 1. Only a backup that exists under an allowed name is restored.
    const std::string source = BackupFolder(name);
    if (source.empty() || !IsBackupNameAllowed(name) || OsGetPathKind(WithoutSlash(source)) != OsPathKind::Directory)
        return 0;
    const std::string level = LevelFolder();
    const std::string root = level + "Backup/";
    const std::string staging = root + kRestoreStaging + "/";
    const std::string keptFolder = root + kRestoreKept + "/";
    const std::string mark = root + kRestoreMark;
    const std::string levelFile = std::string(levelName) + ".lvl";
    auto fail = [&](const std::string& why) {
        OsDeleteTree(WithoutSlash(staging));
        if (OsGetPathKind(mark) == OsPathKind::Missing)
            OsDeleteTree(WithoutSlash(keptFolder));
        LogMessagef("Editor: the backup \"%s\" could not be restored (%s); the level is as it was", name, why.c_str());
        panel->ShowMessage(kLePageBackupFailed, ("Unable to load backup.\n" + why + ".").c_str());
        return 0u;
    };
    // The kept files of a restore cut short are the only copy of the level
    // as it was: they come back before anything else.
    if (!RollBackCutRestore())
        return fail("a restore cut short earlier could not be rolled back");
    // The backup is copied whole beside the level and read as the level is
    // read, before anything of the level is touched.
    std::vector<std::string> incoming, present;
    if (!CopyFolderTree(source, staging, 0, 1) || !ListFiles(staging, incoming) || !Contains(incoming, levelFile))
        return fail("\"" + std::string(name) + "/" + levelFile + "\" is missing or cannot be read");
    const std::string presentStep = EditorStateFilePath(undoIndex[0], 0, 0);
    if (LoadLevelIntoEditor((staging + levelFile).c_str(), 0, kLoadCheckOnly, 0, 0) != kResultSuccess) {
        // The editor shows the step it showed.
        LoadLevelIntoEditor(presentStep.c_str(), 0, 1, 0, 0);
        return fail("\"" + std::string(name) + "/" + levelFile + "\" is damaged");
    }
    // The level's files are kept under second names, and the mark says so:
    // from here on a kill is rolled back at the next start.
    if (!ListFiles(level, present) || OsCreateDirectory(WithoutSlash(keptFolder)) == OsCreateResult::Failed)
        return fail("the level folder cannot be read");
    for (const std::string& file : present)
        if (!OsLinkFile(level + file, keptFolder + file) && !CopyUserFile(level + file, keptFolder + file))
            return fail("the level's files cannot be kept");
    if (OsSaveFile(mark, "1", 1) == OsSaveResult::Failed)
        return fail("the level's files cannot be kept");
    // Each file is replaced in one rename: the level file is always whole,
    // the old one or the backup's.
    bool whole = true;
    for (size_t i = 0; whole && i < incoming.size(); ++i)
        whole = OsReplaceFile(staging + incoming[i], level + incoming[i]);
    for (size_t i = 0; whole && i < present.size(); ++i)
        if (!Contains(incoming, present[i]))
            whole = OsDeleteFile(level + present[i]);
    if (!whole) {
        RollBackCutRestore();
        LoadLevelIntoEditor(presentStep.c_str(), 0, 1, 0, 0);
        return fail("a file of the level could not be replaced");
    }
    OsDeleteFile(mark);
    OsDeleteTree(WithoutSlash(staging));
    OsDeleteTree(WithoutSlash(keptFolder));
    // 3. The histories of the replaced level go.
    ClearUndoHistory(0);
    ClearUndoHistory(1);
    // 5. The restored level is loaded as a fresh start.
    const int32_t result = LoadLevelIntoEditor(levelName, 0, 0, 1, 1);
    if (tools[kEditorToolAll])
        tools[kEditorToolAll]->ClearSelection();
    if (result != kResultSuccess) {
        LogMessagef("Editor: the restored backup \"%s\" could not be loaded (code %d)", name, int(result));
        panel->ShowMessage(kLePageBackupFailed, "Unable to load backup.");
        return 0;
    }
    return 1;
}

uint32_t CLevelEditor::SaveWithCheck() {
    // A level that lost records to its reading is not saved over silently,
    // also after undo and redo have read whole step files since.
    if (droppedSections) {
        panel->AskToSaveDroppedSections();
        return 0;
    }
    // 1. The check's answer travels in the level file: it plays only when it passed.
    lastCheckPassed = CheckLevel(1) == 0 ? 1 : 0;
    ClearCheckResults();
    levelHeader.checkPassed = uint8_t(lastCheckPassed);
    // 2. The level file first; a failed save leaves it as it was.
    if (!SaveLevel(levelName, 0)) {
        LogMessagef("Editor: the level \"%s\" could not be saved", levelName);
        panel->ShowMessage(kLePageMessage, "Unable to save the level.\nThe level file is as it was.");
        return 0;
    }
    // 3. The automatic last save follows the saved level.
    if (!WriteBackup(kAutomaticLastSave))
        LogMessagef("Editor: the automatic last save of \"%s\" could not be written", levelName);
    // 4. The save buttons show the saved level.
    panel->UpdateSaveButtons();
    if (!saved) {
        saved = 1;
        panel->UpdateSaveButtons();
    }
    changesSinceSave = 0;
    return 1;
}

uint32_t CLevelEditor::SaveAcceptingDroppedSections() {
    droppedSections = 0;
    if (levelSnapshot)
        levelSnapshot->AcceptDroppedSections();
    return SaveWithCheck();
}

int32_t CLevelEditor::LoadLevelIntoEditor(const char* path, int32_t history, uint32_t keepOpen,
                                          uint32_t pushFirstStep, uint32_t resetPlacement) {
    // 1. The paste lists belong to the old level.
    ClearPasteLists();
    // 2. What a step reload must not lose.
    struct Remembered {
        uint32_t set = 0;
        int32_t id = 0;
        uint32_t type = 0;
        uint32_t fromLibrary = 0;
    } open[2];
    // The placed element the open preset's preview shows: the reload makes
    // it anew, so it is found again by its id. Wall presets open unbound.
    uint32_t boundElementId = 0;
    Vec3 boundPlace{};
    std::vector<uint32_t> hidden;
    if (keepOpen) {
        for (int32_t slot = 0; slot < 2; ++slot)
            if (const CPreset* preset = openPresets[slot]) {
                open[slot].set = 1;
                open[slot].id = preset->id;
                open[slot].type = preset->elementType;
                for (int32_t i = 0; i < presetLibrary.GetCount(); ++i)
                    open[slot].fromLibrary |= presetLibrary.GetAt(i) == preset ? 1u : 0u;
                if (preset == pendingNewPreset)
                    open[slot].fromLibrary = 1;  // owned by the editor, not by the level
            }
        for (int32_t i = 0; i < elements.GetCount(); ++i) {
            const CEnemy* element = elements.Get<CEnemy>(i);
            if (!element->IsVisible(0))
                hidden.push_back(element->elementId);
        }
        if (previewActive && previewElementFromLevel && previewElement) {
            boundElementId = previewElement->elementId;
            if (previewElement->graphic)
                boundPlace = previewElement->graphic->position;
        }
    }
    // 3. Library presets open in the preset editor stay open across a step reload.
    CPreset* keptOpen[2] = {};
    for (int32_t slot = 0; slot < 2; ++slot)
        if (open[slot].fromLibrary)
            keptOpen[slot] = openPresets[slot];
    const bool hadOpen = OpenPreset() != nullptr;
    openPresets[0] = openPresets[1] = nullptr;
    const int32_t library = ReadPresetLibrary();
    if (library != kResultSuccess)
        return library;
    // A level element shown by the preview goes with the old level, and so
    // do the objects the tools hold: a step reload has saved their ids.
    if (previewElementFromLevel)
        previewElement = nullptr;
    ForgetLevelObjects();
    char nameBefore[kLevelNameSize];
    std::snprintf(nameBefore, sizeof nameBefore, "%s", levelName);
    const int32_t result = LoadLevel(path, levelName, 0);
    if (result != kResultSuccess)
        return result;
    // A step is the editor's own file and ends with its id counters: one
    // read short of them is damaged, and a save would write its loss over
    // the level. A level checked before it replaces one is read to its end
    // too. Neither renames the level.
    const bool whole = levelSnapshot && !levelSnapshot->readEndedEarly && levelHeader.version > 0 &&
                       (keepOpen != 1 || levelSnapshot->readIdCounters);
    if (keepOpen && !whole) {
        LogMessagef("Editor: the file %s is damaged; it is not opened", path);
        std::snprintf(levelName, sizeof levelName, "%s", nameBefore);
        return kResultStepDamaged;
    }
    if (keepOpen == kLoadCheckOnly)
        std::snprintf(levelName, sizeof levelName, "%s", nameBefore);
    // 4. A fresh load forgets the last save and notes sections the reader dropped.
    if (!keepOpen) {
        DeleteAutomaticLastSave();
        droppedSections = levelSnapshot && levelSnapshot->readEndedEarly ? 1 : 0;
    }
    // 5. Our level header carries no editor flag: every load may push.
    if (pushFirstStep)
        PushUndoStep(kUndoNoAction, history, 1);
    // 6. The placement preset, when the level no longer holds it.
    if (resetPlacement || placementCategory == 0) {
        CPreset* found = resetPlacement ? nullptr : FindPresetById(placementPresetId);
        if (!found)
            found = FindPresetByCategory(0);
        if (!found)
            found = FindPlayerSpawnPreset();
        placementPreset = found;
        placementPresetId = found ? found->id : 0;
    } else {
        placementPreset = FindPresetById(placementPresetId);
    }
    // 7. A step reload gives the preset editor its presets back.
    bool restored = false;
    CEnemy* bound = boundElementId ? FindElementById(boundElementId) : nullptr;
    if (keepOpen) {
        for (int32_t slot = 0; slot < 2; ++slot) {
            if (!open[slot].set)
                continue;
            CPreset* preset = keptOpen[slot];
            // The bound element names the preset it has in this step; when it is gone, the preset's id does.
            if (!preset && bound)
                preset = FindPresetById(int32_t(bound->presetId));
            if (!preset)
                preset = FindPresetById(open[slot].id);
            if (preset && preset->elementType == open[slot].type) {
                openPresets[slot] = preset;
                restored = true;
            }
        }
        for (uint32_t id : hidden)
            if (CEnemy* element = FindElementById(id)) {
                element->SetVisibility(0);
                hiddenElements = 1;
            }
    }
    if (restored)
        RebindPresetPreview(bound, boundPlace);
    else if (hadOpen || previewActive)
        LeavePresetPreview();
    // 8. The panel shows the loaded level.
    if (restored)
        panel->CloseAllPages();
    presetSelection[0].RemoveAll();
    RefreshPresetLibrary(keepOpen ? CLeGui::kPresetListsWhenShown : 1);
    RefreshPropertyMenu();
    RefreshLevelSettings();
    panel->FillPlacementList(presets);
    if (placementCategory < uint32_t(kEditorToolCount) && tools[placementCategory])
        tools[placementCategory]->SetCurrentObject(placementPresetId);
    // 9. The undo buttons, fog and walls follow.
    UpdateUndoButtons(1);
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        if (element->elementType == kElementTypeFog)
            static_cast<CFog*>(element)->Start(0);
    }
    if (CLeHull* hulls = GetHullTool(this))
        hulls->RefreshHullDisplay();
    // 10. A fresh load is the saved state.
    if (!keepOpen) {
        saved = 1;
        panel->UpdateSaveButtons();
        WriteBackup(kAutomaticLastSave);
    }
    return kResultSuccess;
}

void CLevelEditor::RebindPresetPreview(CEnemy* bound, const Vec3& boundPlace) {
    CPreset* preset = OpenPreset();
    if (!previewActive || !preset)
        return;
    if (previewElement) {
        // The preview's own element takes the values of this step.
        previewElement->ApplyPreset(preset);
        return;
    }
    if (bound && bound->presetId == uint32_t(preset->id)) {
        previewElement = bound;
        previewElementFromLevel = 1;
        return;
    }
    // The shown element is not in this step: the preview moves to the
    // nearest other of the preset, or to one of its own.
    uint32_t fromLevel = 0;
    CEnemy* shown = FindPreviewElement(*preset, 0, boundPlace, fromLevel);
    previewElement = shown;
    previewElementFromLevel = fromLevel;
    previewFound = shown ? 1 : 0;
    AimPreviewCamera(shown, fromLevel);
}

void CLevelEditor::ForgetLevelObjects() {
    if (tools[kEditorToolAll])
        tools[kEditorToolAll]->ClearSelection();
    if (CLeEntity* entities = EntityToolOf(this))
        entities->propertySource = nullptr;
    if (CLeHull* hulls = GetHullTool(this))
        hulls->propertySource = nullptr;
}
