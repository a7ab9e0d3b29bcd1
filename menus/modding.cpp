#include "menus/main_menu.h"

#include <cstdio>
#include <string>
#include <strings.h>

#include "engine/core/resource_container.h"
#include "engine/core/container.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_panel.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "files/collection_files.h"
#include "files/editor_runtime_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/sequence_folders.h"
#include "game/game.h"
#include "game/result_code.h"
#include "menus/gui_manager.h"
#include "online/net_interface.h"
#include "platform/os/files.h"

namespace {

constexpr int32_t kResultLevelNotInSequence = 59;
constexpr int32_t kResultSequenceNameTaken = 12;
constexpr int32_t kResultReservedName = 13;
constexpr int32_t kResultSequenceNotRenamed = 14;
constexpr int32_t kResultSequenceFolderNotMade = 15;
constexpr int32_t kResultLevelNotCopied = 20;
constexpr int32_t kResultLevelFilesNotRenamed = 21;
constexpr int32_t kResultSequenceNotEmptied = 22;
constexpr int32_t kResultSequenceNotRemoved = 23;
constexpr int32_t kResultLevelNotEmptied = 24;
constexpr int32_t kResultLevelNotRemoved = 25;

constexpr int32_t kMaxLevels = 100;
constexpr uint32_t kPageGameModes = 39;
constexpr uint32_t kPageWorldDesigns = 40;
constexpr uint32_t kTemplateCancel = 3;
constexpr uint32_t kTemplateNone = 2;
constexpr uint32_t kFirstDesign = 2;
constexpr float kDesignWidth = 640.0f;
constexpr float kDesignRowHeight = 50.0f;
constexpr float kDesignGap = 25.0f;
constexpr const char* kNewSequenceName = "New Level Sequence";
constexpr const char* kDesignNames[kTemplateDesigns] = {"Cave", "Platforms"};
constexpr const char* kTemplateTable[kTemplateModes][kTemplateDesigns] = {
    {"Path Cave", "Path Platforms"}, {"DM Cave", "DM Platforms"}, {"", ""}};

bool MouseDrivesMenu() { return g_GuiManager && g_GuiManager->mouseDrivesMainMenu; }

std::string LevelFolderOf(const CLevelCollection& sequence, const char* level) {
    return ModItemFilePath(ToWide(sequence.fileName), ToWide(level));
}

// Empties and removes a folder; the code of the step that failed, or success.
int32_t RemoveFolder(const std::string& folder, int32_t notEmptied, int32_t notRemoved) {
    if (!DeleteFolderTree(folder, 1))
        return notEmptied;
    if (OsGetPathKind(folder) != OsPathKind::Missing && !OsRemoveDirectory(folder))
        return notRemoved;
    return kResultSuccess;
}

// The template's container unpacked into the level folder, its level file
// named like the level.
bool UnpackTemplate(const std::string& templateName, const std::string& folder, const std::string& levelName) {
    CContainer* reader = g_Game ? g_Game->container : nullptr;
    if (!reader)
        return false;
    std::string scratch;
    bool done = ExtractResourceFile(("LevelTemplates\\" + templateName + ".rcf").c_str(), &scratch) &&
                reader->UnpackToFolder(scratch, folder) == 1;
    reader->DeleteParts();
    if (!scratch.empty())
        DeleteExtractedFile(&scratch);
    if (done && templateName != levelName)
        done = OsMoveFile(folder + ToWide(templateName) + ".lvl", folder + ToWide(levelName) + ".lvl");
    return done && OsGetPathKind(folder + ToWide(levelName) + ".lvl") == OsPathKind::File;
}

}  // namespace

bool MakeSequenceFolder(CLevelCollection& sequence) {
    const std::string folder = ModItemFolder(ToWide(sequence.fileName));
    if (folder.empty() || OsCreateDirectory(folder) != OsCreateResult::Created)
        return false;
    // A folder without its "Sequence.seq" is no sequence: none is left behind.
    if (sequence.WriteSequenceFile("", 0) != kResultSuccess) {
        OsRemoveDirectory(folder);
        return false;
    }
    return true;
}

bool FillLevelFromTemplate(CLevelCollection& sequence, const std::string& templateName, const char* name) {
    const std::string folder = LevelFolderOf(sequence, name);
    if (!folder.empty() && OsCreateDirectory(folder) != OsCreateResult::Failed &&
        UnpackTemplate(templateName, folder, name))
        return true;
    if (!folder.empty())
        RemoveFolder(folder, 0, 0);
    // The name goes with its folder at once, not at the next page build.
    const int32_t added = sequence.FindLevel(name);
    if (added >= 0)
        sequence.RemoveLevel(added, 1);
    return false;
}

const char* LevelTemplateNames(uint32_t mode, uint32_t design) {
    return mode < kTemplateModes && design < kTemplateDesigns ? kTemplateTable[mode][design] : "";
}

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

void CMainMenu::CreateSequence() {
    std::string name = kNewSequenceName;
    for (int32_t n = 2; ModItemExists(name); ++n)
        name = std::string(kNewSequenceName) + " " + std::to_string(n);
    auto* sequence = new CLevelCollection(name);
    // The player is told as of a folder not made, over the browser.
    if (!MakeSequenceFolder(*sequence)) {
        delete sequence;
        SetPendingResult(kResultSequenceFolderNotMade);
        SelectSequence(nullptr, 0);
        ShowSequenceBrowser(1);
        return;
    }
    SelectSequence(sequence, 0);
    moddingList.Add(sequence);
    RebuildSequenceList();
    BuildSequencePage(kPageSequenceBrowser, 0);
}

void CMainMenu::RenameSequence() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence)
        return;
    const std::string oldName = sequence->fileName;
    const std::string newName = renameBuffer;
    int32_t failure = kResultSuccess;
    if (newName.empty()) {
        std::snprintf(renameBuffer, sizeof renameBuffer, "%s", oldName.c_str());
    } else if (IsBuiltInCollectionName(newName, 0) || newName == kMainMenuCollectionName) {
        failure = kResultReservedName;
    } else if (!IsAsciiOnly(newName) || !IsSafePathName(newName) || newName.size() >= kRequestNameSize) {
        // A name that cannot be a folder of the modding folder touches nothing.
        failure = kResultSequenceNotRenamed;
    } else if (newName != oldName) {
        std::string from = ModItemFolder(ToWide(oldName));
        std::string parked;
        // A change of letter case alone goes through a free temporary folder.
        if (strcasecmp(newName.c_str(), oldName.c_str()) == 0) {
            int32_t n = 0;
            while (OsGetPathKind(ModItemFolder("Temp" + std::to_string(n))) != OsPathKind::Missing)
                ++n;
            parked = ModItemFolder("Temp" + std::to_string(n));
            if (!OsMoveFile(from, parked))
                failure = kResultSequenceNotRenamed;
            else
                from = parked;
        }
        const std::string to = ModItemFolder(ToWide(newName));
        if (failure == kResultSuccess) {
            if (ModItemExists(newName))
                failure = kResultSequenceNameTaken;
            else if (!OsMoveFile(from, to))
                failure = kResultSequenceNotRenamed;
        }
        if (failure != kResultSuccess && !parked.empty() && from == parked)
            OsMoveFile(parked, ModItemFolder(ToWide(oldName)));  // the folder keeps its old name, not "Temp<n>"
        if (failure == kResultSuccess) {
            // The save replaces the old "Sequence.seq" whole or not at all, so
            // a failed one leaves the sequence as it was, under its old name.
            sequence->fileName = newName;
            const int32_t written = sequence->WriteSequenceFile("", 0);
            if (written == kResultSuccess) {
                ShowAboutPage(sequence, kPageLevelList, 1);
            } else {
                failure = written;
                if (OsMoveFile(to, ModItemFolder(ToWide(oldName))))
                    sequence->fileName = oldName;
                else
                    LogMessagef("Unable to move the sequence folder %s back to %s", to.c_str(), oldName.c_str());
            }
        }
    }
    if (failure != kResultSuccess) {
        SetPendingResult(failure);
        std::snprintf(renameBuffer, sizeof renameBuffer, "%s", sequence->fileName.c_str());
    }
    if (CMenuItem* title = rootMenu->FindItemByName("Level Sequence Name"))
        title->UpdateInputText();
    RebuildSequenceList();
}

void CMainMenu::DeleteSequence() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence)
        return;
    if (!InModdingMode()) {
        const uint64_t item = sequence->GetWorkshopItemId();
        if (item == 0)
            return;
        if (g_NetInterface)
            g_NetInterface->RequestWorkshopUnsubscribe(item);
    } else {
        const int32_t code = RemoveFolder(ModItemFolder(ToWide(sequence->fileName)), kResultSequenceNotEmptied,
                                          kResultSequenceNotRemoved);
        if (code != kResultSuccess)
            SetPendingResult(code);
    }
    const int32_t index = IndexOfSequence(sequence);
    const int32_t count = activeList->GetCount();
    CLevelCollection* next = nullptr;
    for (int32_t i = index + 1; index >= 0 && i < count && !next; ++i)
        if (IsRightKind(activeList->Get<CLevelCollection>(i)))
            next = activeList->Get<CLevelCollection>(i);
    for (int32_t i = index - 1; i >= 0 && !next; --i)
        if (IsRightKind(activeList->Get<CLevelCollection>(i)))
            next = activeList->Get<CLevelCollection>(i);
    if (!next && count > 0 && activeList->Get<CLevelCollection>(0) != sequence)
        next = activeList->Get<CLevelCollection>(0);
    SelectSequence(next, 0);
    BuildSequenceBrowser(1, 1);
}

void CMainMenu::MoveLevelInSequence(int32_t index, uint32_t direction, uint32_t keepFocus) {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence || index < 0 || index >= sequence->GetLevelCount())
        return;
    const int32_t count = sequence->GetLevelCount();
    sequence->MoveLevel(index, direction, 1, 0);
    BuildSequencePage(0, 0);
    // At the end it moved towards, its own button is disabled now: the focus moves on.
    if ((direction == 0 && index == count - 2) || (direction == 1 && index == 1))
        keepFocus = 1;
    CMenuItem* target = direction == 0 ? moveLeftItem : moveRightItem;
    if (keepFocus && !MouseDrivesMenu() && target)
        rootMenu->MoveCursorToItem(target);
}

void CMainMenu::DuplicateLevel() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence || sequence->GetLevelCount() >= kMaxLevels)
        return;
    const int32_t index = sequence->FindLevel(selectedLevelName);
    if (index < 0)
        return;
    char name[kRequestNameSize] = {};
    std::string folder;
    if (!MakeUniqueLevelName(sequence->fileName, selectedLevelName, name, sizeof name, &folder, sequence))
        return;
    if (!CopyFolderTree(LevelFolderOf(*sequence, selectedLevelName), folder, 1, 1)) {
        SetPendingResult(kResultLevelNotCopied);
        RemoveFolder(folder, 0, 0);  // no half copy is left to turn up as a level later
        return;
    }
    if (!MoveLevelFilesTree(folder, selectedLevelName, name)) {
        SetPendingResult(kResultLevelFilesNotRenamed);
        RemoveFolder(folder, 0, 0);
        return;
    }
    if (!sequence->AddLevel(name, index, 1))
        return;
    std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s", name);
    BuildSequencePage(0, 0);
    if (!MouseDrivesMenu())
        if (CMenuItem* list = rootMenu->FindItemByName("Level List"))
            rootMenu->MoveCursorToItem(list);
}

void CMainMenu::NewLevelFromTemplate(uint32_t kind, uint32_t variant) {
    CLevelCollection* sequence = selectedSequence;
    if (sequence && sequence->GetLevelCount() >= kMaxLevels) {
        OpenSequencePage(sequence->GetLevelCount() - 1, kPageSequenceBrowser, 0);
        return;
    }
    const int32_t chosen = sequence ? sequence->FindLevel(selectedLevelName) : -1;
    if (kind == kTemplateCancel || !sequence) {
        OpenSequencePage(chosen >= 0 ? chosen : 0, kPageSequenceBrowser, 0);
        return;
    }
    selectedLevelName[0] = 0;
    std::string templateName = kNoTemplateName;
    if (kind != kTemplateNone) {
        templateName = LevelTemplateNames(kind, variant);
        for (uint32_t design = 0; variant == kFirstDesign && design < kTemplateDesigns; ++design)
            if (templateName.empty())
                templateName = LevelTemplateNames(kind, design);
    }
    char name[kRequestNameSize] = {};
    if (templateName.empty() ||
        !MakeUniqueLevelName(sequence->fileName, templateName.c_str(), name, sizeof name, nullptr, sequence) ||
        !sequence->AddLevel(name, -1, 1)) {
        OpenSequencePage(0, kPageSequenceBrowser, 0);
        return;
    }
    if (!FillLevelFromTemplate(*sequence, templateName, name)) {
        OpenSequencePage(chosen >= 0 ? chosen : 0, kPageSequenceBrowser, 0);
        return;
    }
    std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s", name);
    BuildSequencePage(0, 0);
    ShowLevelOptions("LO Edit");
}

void CMainMenu::DeleteLevel(int32_t index) {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence || index < 0 || index >= sequence->GetLevelCount())
        return;
    char name[kRequestNameSize] = {};
    sequence->GetLevelName(index, name, sizeof name);
    if (name[0] != 0) {
        const int32_t code = RemoveFolder(LevelFolderOf(*sequence, name), kResultLevelNotEmptied, kResultLevelNotRemoved);
        if (code != kResultSuccess)
            SetPendingResult(code);
    }
    sequence->RemoveLevel(index, 1);
    const int32_t count = sequence->GetLevelCount();
    const int32_t next = index < count ? index : index - 1;
    selectedLevelName[0] = 0;
    if (next >= 0 && next < count)
        sequence->GetLevelName(next, selectedLevelName, sizeof selectedLevelName);
    OpenSequencePage(next, kPageSequenceBrowser, 0);
}

uint32_t CMainMenu::ShowWorldDesigns(uint32_t mode) {
    CMenuPage* page = rootMenu->FindPage(kPageWorldDesigns);
    if (!page)
        return 0;
    page->DeletePanels();
    CMenuPanel* title = AddMenuPanel(page, {0.0f, 0.0f, 0.0f}, {kDesignWidth, kDesignRowHeight, 0.0f}, 1, 1);
    AddMenuItem(title, "Select World Design", kItemTextLine, 0, 0, 0, "");
    uint32_t designs = 0;
    for (uint32_t design = 0; design < kTemplateDesigns; ++design)
        designs += LevelTemplateNames(mode, design)[0] != 0 ? 1 : 0;
    const float height = kDesignRowHeight * float(designs > 0 ? designs : 1);
    // Title, designs and "Back" stand centred together.
    const float total = kDesignRowHeight + kDesignGap + height + kDesignGap + kDesignRowHeight;
    title->desc.position.y = total / 2.0f - kDesignRowHeight / 2.0f;
    CMenuPanel* list = AddMenuPanel(page, {0.0f, title->desc.position.y - (kDesignRowHeight + height) / 2.0f - kDesignGap, 0.0f},
                                    {kDesignWidth, height, 0.0f}, 1, designs > 0 ? designs : 1, "LTWD Back",
                                    "LTWD Back", "LTWD Back", "LTWD Back");
    CMenuItem* last = nullptr;
    for (uint32_t design = 0; design < kTemplateDesigns; ++design) {
        if (LevelTemplateNames(mode, design)[0] == 0)
            continue;
        last = AddMenuItem(list, kDesignNames[design], kItemPageLink, kPageLevelOptions, 62, mode,
                           list->items->GetCount() == 0 ? "LTWD First" : "");
        last->desc.event.words[kEventSecondWord] = design;
    }
    if (last)
        std::snprintf(last->desc.name, sizeof last->desc.name, "%s", "LTWD Last");
    CMenuPanel* back = AddMenuPanel(page, {0.0f, list->desc.position.y - (height + kDesignRowHeight) / 2.0f - kDesignGap, 0.0f},
                                    {kDesignWidth, kDesignRowHeight, 0.0f}, 1, 1, "LTWD Last", "", "LTWD First", "");
    AddMenuItem(back, "Back", kItemPageLink, kPageGameModes, 0, 0, "LTWD Back");
    page->Update();
    return 1;
}

uint32_t CMainMenu::HandleModdingEvent(const MenuEvent& event) {
    const int32_t index = int32_t(event.parameter);
    switch (event.actionCode) {
    case 17: DeleteSequence(); break;
    case 57: CreateSequence(); break;
    case 58: RenameSequence(); break;
    case 59:
        if (selectedSequence) {
            std::snprintf(selectedSequence->description, sizeof selectedSequence->description, "%s", descriptionInput);
            selectedSequence->WriteSequenceFile("", 0);
            ShowAboutPage(selectedSequence, kPageLevelList, 1);
        }
        break;
    case 60: DuplicateLevel(); break;
    case 61: ShowWorldDesigns(event.parameter); break;
    case 62: NewLevelFromTemplate(event.parameter, event.words[kEventSecondWord]); break;
    case 65: MoveLevelInSequence(index, 1, 0); break;
    case 66: MoveLevelInSequence(index, 0, 0); break;
    case 67: DeleteLevel(index); break;
    case 68:
        if (deleteLevelYes)
            deleteLevelYes->desc.event.parameter = event.parameter;
        break;
    case 69:
        if (CMenuPage* options = rootMenu->FindPage(kPageLevelOptions)) {
            std::snprintf(options->desc.firstFocusName, sizeof options->desc.firstFocusName, "%s", "Level Delete");
            options->FocusFirstItem();
        }
        break;
    case 70:
        SetPendingResult(RenameLevelFiles(levelNameInput));
        ShowLevelOptions("LO Name");
        break;
    default: return 0;
    }
    return 1;
}
