#include "menus/main_menu.h"

#include <cstdio>
#include <string>

#include "engine/core/text.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/sequence_folders.h"
#include "game/game.h"
#include "game/result_code.h"
#include "menus/gui_manager.h"

namespace {

constexpr int32_t kResultLevelNotInSequence = 59;

}  // namespace

void CMainMenu::SyncCollectionWithFolder(CLevelCollection* collection) {
    if (!collection)
        return;
    if (SyncLevelsWithFolders(*collection, InModdingMode() ? 1 : 0) != kResultSuccess)
        SetPendingResult(kResultProgressUnreadable);
}

int32_t CMainMenu::RenameLevelFiles(const char* newName) {
    if (!selectedSequence)
        return kResultSuccess;
    return RenameLevelFolder(*selectedSequence, selectedLevelName, sizeof selectedLevelName, newName);
}

void CMainMenu::ResolveLastEditedLevel() {
    EditorSettingsRecord record{};
    ReadEditorSettings(record);
    CLevelCollection last(record.collectionName);
    last.ReadSequenceFile(SequenceFilePath(ToWide(record.collectionName)), record.collectionName);
    if (record.levelName[0] == 0 || last.FindLevel(record.levelName) < 0) {
        SetPendingResult(kResultLevelNotInSequence);
        return;
    }
    if (!g_Game)
        return;
    CStateRequest& request = g_Game->stateRequest;
    request.nextState = kStateEditor;
    std::snprintf(request.collectionName, sizeof request.collectionName, "%s", record.collectionName);
    std::snprintf(request.levelName, sizeof request.levelName, "%s", record.levelName);
    g_Game->userSequence = 1;
}

void CMainMenu::ShowModdingHelp(const CMenuPage* top) {
    if (!top || !InModdingMode() || !g_GuiManager)
        return;
    CGuiManager& gui = *g_GuiManager;
    switch (top->desc.id) {
    case kPageLevelTemplates: gui.ShowHelpText(kHelpLevelTemplates, 1, 0, nullptr); break;
    case kPageSequenceBrowser:
        if (gui.WasHelpTextShown(kHelpWelcome))
            gui.ShowHelpText(kHelpSequences, 1, uint32_t(activeList->GetCount()), nullptr);
        else
            gui.ShowHelpText(kHelpWelcome, 1, 0, nullptr);
        break;
    case kPageLevelList: {
        if (!selectedSequence)
            break;
        const CMenuItem* publish = rootMenu->FindItemByName("Sequence Export");
        if (selectedSequence->GetLevelCount() == 0)
            gui.ShowHelpText(kHelpNewSequence, 1, 0, nullptr);
        else if (selectedSequence->description[0] == 0)
            gui.ShowHelpText(kHelpDescription, 1, 0, nullptr);
        else if (publish && !publish->desc.disabled)
            gui.ShowHelpText(kHelpWorkshop, 1, 0, nullptr);
        break;
    }
    default: break;
    }
}
