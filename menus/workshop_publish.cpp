// Publishing a modding sequence as a Workshop item: the submit page, the
// package and the update request.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/core/text.h"
#include "engine/core/user_files.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/result_code.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/workshop_records.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

namespace {

// Pages 27 and 20 are used under other names in menus/workshop_settings.cpp too
// (kSettingsPopupPage, kUploadPage), so a change of number has to be made in both places.
constexpr uint32_t kPublishPopupPage = 27;
constexpr uint32_t kUploadSettingsPage = 20;
// These codes go to SetPendingResult. 46 and 31 are also raised by CreateWorkshopItem under names
// of its own.
constexpr int32_t kCodeNoSequence = 46;
constexpr int32_t kCodeStagingNotEmptied = 31;
constexpr int32_t kCodeScriptListNotMade = 40;
constexpr int32_t kCodeFolderNotListed = 34;
constexpr int32_t kCodeFileNotAdded = 33;
constexpr int32_t kCodeMarkNotMade = 26;
constexpr int32_t kCodeContainerNotWritten = 36;
constexpr int32_t kCodeContainerNotReopened = 37;
constexpr int32_t kCodeTooBig = 39;
constexpr int32_t kCodeNoItem = 41;
// The sequence goes into the package under this one name, whatever the user called it.
constexpr const char* kPackedSequenceName = "Sequence.seq";
constexpr const char* kScriptListName = "scripts.inf";
constexpr const char* kExtractableName = "extractable.bin";
constexpr const char* kDefaultPreviewEntry = "Textures\\workshop\\standardImage.png";

// The size test comes first because text.size() - n would wrap for a shorter text. "a.txt"
// compares its last 4 characters from index 1, while "txt" fails on length alone. The match is
// case-sensitive, so "A.TXT" does not end with ".txt".
bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Where the generated script lists wait to be packed; never the user's level
// folders, whose own files must not be replaced.
std::string ScriptListFolder() {
    // An empty result means there is no runtime folder. Adding "PackLists/" to an empty string
    // would give a relative path, and ClearScriptLists would then delete whatever lies there.
    const std::string runtime = GameRuntimeFolder(1);
    return runtime.empty() ? std::string() : runtime + "PackLists/";
}

// Called at the start and the end of PackSequence, so lists left by an earlier packing do not mix
// with the new ones.
void ClearScriptLists() {
    const std::string folder = ScriptListFolder();
    if (!folder.empty()) {
        DeleteFolderTree(folder, 1);
        OsRemoveDirectory(folder);
    }
}

// Used by UploadWorkshopItem whenever no upload was started. After a started one PollPublishTasks
// does the same work, once the task no longer needs the folder.
void RemoveStagingFolder() {
    const std::string wse = WseFolder(0);
    if (!wse.empty()) {
        DeleteFolderTree(wse, 1);
        OsRemoveDirectory(wse);
    }
}

// The data set's standard image, copied out of the shared extraction file so
// that the request may read it after the extraction is given back.
std::string DefaultPreviewPath() {
    // Returns an empty string when the runtime folder, the extraction or the copy fails, and the
    // request then carries an empty preview path.
    const std::string runtime = GameRuntimeFolder(1);
    std::string extracted;
    std::string copy;
    if (!runtime.empty() && ExtractResourceFile(kDefaultPreviewEntry, &extracted) &&
        CopyUserFile(extracted, runtime + "standardImage.png"))
        copy = runtime + "standardImage.png";
    // Runs on success and failure alike, and only after the copy has been made.
    DeleteExtractedFile();
    return copy;
}

}  // namespace

// The mode comes first, then the user's own tags, then the ones made from flags. A multiplayer
// item with the tag "Arena", free for all and 2 and 4 players gives "Multiplayer", "Arena", "Free
// for All", "2 Players", "4 Players".
std::vector<std::string> WorkshopItemTags(const UploadSettings& settings) {
    std::vector<std::string> tags;
    tags.emplace_back(settings.singleplayer ? "Singleplayer" : "Multiplayer");
    // Empty slots add nothing. The length is bounded by the slot's size, so a slot without a
    // terminator is not read past its end.
    for (const auto& tag : settings.tags)
        if (tag[0] != 0)
            tags.emplace_back(tag, strnlen(tag, sizeof tag));
    // ReadUploadSettings fills the mode and player flags from the first level even for a
    // singleplayer sequence, so this test is what keeps them out of its tags.
    if (!settings.singleplayer) {
        if (settings.freeForAll)
            tags.emplace_back("Free for All");
        if (settings.teamplay)
            tags.emplace_back("Teamplay");
        // The count is also the index, so players needs at least nine elements. A count of 1 gets
        // no tag.
        for (uint32_t n = 2; n <= 8; ++n)
            if (settings.players[n])
                tags.push_back(std::to_string(n) + " Players");
    }
    if (settings.extractable)
        tags.emplace_back("Extractable");
    return tags;
}

// Rebuilds the row from nothing, because what Submit does depends on whether the selected sequence
// already has a link file.
void CMainMenu::BuildSubmitButtons() {
    if (!submitButtons)
        return;
    submitButtons->DeleteItems();
    AddMenuItem(submitButtons, "Cancel", kItemPageLink, kPageLevelList, 0, 0, "ES Cancel");
    CMenuItem* submit = AddMenuItem(submitButtons, "Submit", kItemPageLink, kPublishPopupPage, 0, 0, "ES Submit");
    if (selectedSequence) {
        // A folder of that name links nothing: the item is made anew.
        const std::string idFile = WorkshopIdFilePath(ToWide(selectedSequence->fileName));
        const bool linked = !idFile.empty() && OsGetPathKind(idFile) == OsPathKind::File;
        // 72 asks the store about the linked item, 78 creates a new one. The event's parameter
        // stays 0, so CreateWorkshopItem gets replace = 0 and deletes no link file.
        submit->desc.event.actionCode = linked ? 72 : 78;
    } else {
        submit->desc.disabled = 1;
    }
    submitButtons->Update();
}

// Reads the sequence's link file into uploadItemId, which the later query, update and store page
// actions all use.
void CMainMenu::PrepareSubmit() {
    if (!selectedSequence) {
        ShowSequenceBrowser(0);
        return;
    }
    // Reset first, so a sequence without a link file does not inherit the item of the one handled
    // before it.
    uploadItemId = 0;
    char line[64] = {};
    const size_t length = selectedSequence->ReadWorkshopIdFile(line, sizeof line);
    // No text is the ordinary case of a sequence not linked yet. Text that fills the whole 64-byte
    // buffer counts as no number, since it may have been cut.
    if (length > 0) {
        // The file is the user's to edit: anything but a decimal number of
        // 64 bits names no item, as 0 does.
        uploadItemId = length < sizeof line ? ParseWorkshopItemId(line, length) : 0;
        if (uploadItemId == 0) {
            SetPendingResult(kCodeNoItem);
            ShowSequenceBrowser(0);
        }
    }
    replaceLink = 0;
    BuildSubmitButtons();
}

// Puts the sequence file, then each level's files and script list, into the game's container.
// Returns 1 only if everything went in; otherwise a pending result says what failed. It does not
// empty the container itself: UploadWorkshopItem does that before and after.
uint32_t CMainMenu::PackSequence() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence) {
        SetPendingResult(kCodeNoSequence);
        return 0;
    }
    CContainer* box = g_Game ? g_Game->container : nullptr;
    const std::string runtime = GameRuntimeFolder(1);
    const std::string lists = ScriptListFolder();
    // Tested before anything is written, so this exit leaves no files behind.
    if (!box || runtime.empty() || lists.empty()) {
        SetPendingResult(kCodeFileNotAdded);
        return 0;
    }
    ClearScriptLists();
    const std::string packedPath = ChildPath(runtime, kPackedSequenceName);
    const int32_t written = sequence->WriteSequenceFile(packedPath, 1);
    // Set on success too: UploadWorkshopItem goes on to write the package only while pendingResult
    // is kResultSuccess.
    SetPendingResult(written);
    if (written != kResultSuccess) {
        // A failed write may have left part of a file.
        OsDeleteFile(packedPath);
        return 0;
    }
    const int added = box->AddFile(runtime, kPackedSequenceName);
    // The file was only needed for AddFile, so it goes whether or not it was added.
    OsDeleteFile(packedPath);
    if (!added) {
        SetPendingResult(kCodeFileNotAdded);
        return 0;
    }

    const std::string item = ModItemFolder(ToWide(sequence->fileName));
    uint32_t packed = 1;
    // Once packed is 0 it stays 0. An unreadable level folder still lets the loop look at the next
    // level, while a list folder that can't be made ends it.
    for (int32_t i = 0; i < sequence->GetLevelCount(); ++i) {
        char level[32] = {};
        sequence->GetLevelName(i, level, sizeof level);
        const std::string listFolder = lists + level + "/";
        // The level name becomes part of a path, so it is tested before the folder is created; the
        // || keeps OsCreateDirectories from running on a rejected name.
        if (!IsSafePathName(level) || !OsCreateDirectories(listFolder)) {
            SetPendingResult(kCodeScriptListNotMade);
            packed = 0;
            break;
        }
        const std::string folder = ModItemFilePath(ToWide(sequence->fileName), ToWide(level));
        std::vector<OsFolderEntry> entries;
        if (folder.empty() || OsGetPathKind(folder) != OsPathKind::Directory || !OsListFolder(folder, entries)) {
            SetPendingResult(kCodeFolderNotListed);
            packed = 0;
            continue;
        }
        std::string scripts;
        // For a level "Cave", "Cave.lvl" and every "*.txt" are packed, and a file such as
        // "notes.doc" or a second ".lvl" is left out.
        const std::string levelFile = std::string(level) + ".lvl";
        for (const OsFolderEntry& entry : entries) {
            // Subfolders and names outside ASCII are passed over. A scripts.inf in the user's
            // folder is skipped because the generated list takes that entry name.
            if (entry.kind != OsPathKind::File || !IsAsciiOnly(entry.name) || entry.name == kScriptListName)
                continue;
            const bool script = EndsWith(entry.name, ".txt");
            if (!script && entry.name != levelFile)
                continue;
            // Names given to the container hold the level folder and a backslash, as in
            // "Cave\intro.txt", relative to the sequence's item folder.
            const std::string name = std::string(level) + "\\" + entry.name;
            if (!box->AddFile(item, name.c_str())) {
                SetPendingResult(kCodeFileNotAdded);
                packed = 0;
                break;
            }
            // Only scripts are listed, one name to a line; the level file is packed but not named
            // here.
            if (script)
                scripts += entry.name + "\n";
        }
        // After a failure no more lists are made, since the package will be thrown away. A level
        // with no scripts still gets a list, of zero bytes.
        if (packed) {
            // The list lies under the lists folder in a subfolder named after the level, so its
            // entry gets the same "Cave\" prefix as the level's own files.
            const std::string listName = std::string(level) + "\\" + kScriptListName;
            if (!SaveUserFile(listFolder + kScriptListName, scripts.data(), scripts.size())) {
                SetPendingResult(kCodeScriptListNotMade);
                packed = 0;
            } else if (!box->AddFile(lists, listName.c_str())) {
                SetPendingResult(kCodeFileNotAdded);
                packed = 0;
            }
        }
    }
    // The lists can go only after the last AddFile that reads them.
    ClearScriptLists();
    return packed;
}

// Empties the staging folder, packs the sequence, writes one container file there and hands the
// folder to a net task. Returns 1 only if that task started, and PollPublishTasks follows it from
// there. On 0 the user is told by a pending result or by the "Failed!" popup.
uint32_t CMainMenu::UploadWorkshopItem() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence) {
        SetPendingResult(kCodeNoSequence);
        return 0;
    }
    CContainer* box = g_Game ? g_Game->container : nullptr;
    // Whatever an earlier packing left must not ride along in this one.
    if (box)
        box->DeleteTempFiles();
    // The request names the folder and not the file in it, so anything left in there would be sent
    // along with the package.
    const std::string wse = WseFolder(1);
    if (wse.empty() || !DeleteFolderTree(wse, 1)) {
        SetPendingResult(kCodeStagingNotEmptied);
        RemoveStagingFolder();
        return 0;
    }
    // Comes before PackSequence, which reads the levels from this sequence, so whatever the sync
    // changes is packed.
    SyncCollectionWithFolder(sequence);
    uint32_t started = 0;
    if (PackSequence() && box) {
        const std::string path = wse + ToWide(sequence->fileName) + ".rcf";
        // The mark is a file holding a 32-bit 1, added to the container. It is deleted from the
        // staging folder right after, or it would be sent loose beside the package.
        if (uploadEdit.extractable) {
            const uint32_t one = 1;
            if (!SaveUserFile(wse + kExtractableName, &one, sizeof one))
                SetPendingResult(kCodeMarkNotMade);
            else if (!box->AddFile(wse, kExtractableName))
                SetPendingResult(kCodeFileNotAdded);
            OsDeleteFile(wse + kExtractableName);
        }
        // Catches a failed mark as well, since that only sets the pending result and does not
        // leave the block.
        if (pendingResult == kResultSuccess) {
            int64_t size = -1;
            uint32_t checksum = 0;
            // Each test needs the one before it: the file must be written before its size is
            // taken, and size is assigned inside the second condition. OsFileSize below 0 means
            // the file could not be measured.
            if (!box->WriteContainer(path)) {
                SetPendingResult(kCodeContainerNotWritten);
            } else if ((size = OsFileSize(path)) < 0) {
                SetPendingResult(kCodeContainerNotReopened);
            } else if (size > kWorkshopPackageLimit) {
                // The message gives the size in units of 1048576 bytes with two decimals, so
                // 12582912 bytes reads "12.00 MB".
                std::snprintf(messageText, sizeof messageText, "%.2f MB", double(size) / 1048576.0);
                SetPendingResult(kCodeTooBig);
            } else if (ReadFileLastWord(path, checksum) == 0 || wse.size() >= sizeof(NetItemUpdate::contentFolder)) {
                // A cut folder name would send another folder's content.
                SetPendingResult(kCodeContainerNotReopened);
            } else {
                NetItemUpdate request;
                // Fields not set below are sent as zero.
                std::memset(&request, 0, sizeof request);
                request.itemId = uploadItemId;
                std::snprintf(request.contentFolder, sizeof request.contentFolder, "%s", wse.c_str());
                // The package's last word travels as the item's metadata; the cast only changes
                // its type to the signed field.
                request.metadata = int32_t(checksum);
                // Each flag here stands for a field filled in below, so adding or removing one
                // means changing both.
                request.changes = kItemChangeTitle | kItemChangeDescription | kItemChangeVisibility |
                                  kItemChangeTags | kItemChangePreview;
                std::snprintf(request.title, sizeof request.title, "%s", sequence->fileName.c_str());
                std::snprintf(request.description, sizeof request.description, "%s", sequence->description);
                request.visibility = int32_t(uploadEdit.visibility);
                // tagTexts points into the strings of tags, and request.tags points into tagTexts,
                // so neither may change before StartNetTask has been called.
                const std::vector<std::string> tags = WorkshopItemTags(uploadEdit);
                std::vector<const char*> tagTexts;
                for (const std::string& tag : tags)
                    tagTexts.push_back(tag.c_str());
                request.tags = tagTexts.data();
                request.tagCount = int32_t(tagTexts.size());
                // The sequence's own image comes first; the standard one is extracted only if that
                // is not an existing file.
                std::string preview = PreviewImagePath(ToWide(sequence->fileName));
                if (preview.empty() || OsGetPathKind(preview) != OsPathKind::File)
                    preview = DefaultPreviewPath();
                std::snprintf(request.previewPath, sizeof request.previewPath, "%s", preview.c_str());
                // A missing net interface gives 0 as well, and is reported like a refused request.
                uploadTask = g_NetInterface ? g_NetInterface->StartNetTask(kNetTaskSubmitItem, &request,
                                                                            uint32_t(sizeof request))
                                            : 0;
                if (uploadTask == 0) {
                    // The package was written: the store refused the request.
                    ShowPopup("Failed!", 1, 1, kPageLevelList);
                    rootMenu->ShowPage(kPublishPopupPage);
                } else {
                    ShowPopup("Working...", 0, 1, kPageLevelList);
                    // Downloads stay off while the upload runs. PollPublishTasks turns them on
                    // again if it fails, and action 91 does so after a success.
                    g_NetInterface->SetWorkshopDownloadsEnabled(0);
                    started = 1;
                }
            }
        }
    }
    // The container's contents are already written to the package file, or given up, so the
    // temporary files have no more use.
    if (box)
        box->DeleteTempFiles();
    // A started task still has to read the folder, so it stays until PollPublishTasks sees the
    // task end.
    if (!started)
        RemoveStagingFolder();
    return started;
}

// Overwrites the item name the page remembers; an empty name clears it. A missing menu or page is
// passed over.
void CMainMenu::SetReturnFocus(uint32_t pageId, const char* name) {
    if (CMenuPage* page = rootMenu ? rootMenu->FindPage(pageId) : nullptr)
        std::snprintf(page->rememberedName, sizeof page->rememberedName, "%s", name);
}

// Returns 1 for each code handled here, even if nothing could be done, and 0 for others. The codes
// are the numbers given to the menu rows, so those and the cases must agree.
uint32_t CMainMenu::HandleWorkshopEvent(const MenuEvent& event) {
    switch (event.actionCode) {
    case 25: BuildImportList(); return 1;
    case 26:
        // A parameter of -1 keeps the import choice made earlier.
        if (event.parameter != uint32_t(-1))
            importChoice = int32_t(event.parameter);
        ExtractWorkshopSequence(event.words[kEventSecondWord]);
        return 1;
    case 71: PrepareSubmit(); return 1;
    // Only starts the query. PollLinkedItemTask picks up detailsTask when the answer is in and
    // shows the linked item page.
    case 72:
        detailsTask = g_NetInterface ? g_NetInterface->StartNetTask(kNetTaskQueryItem, &uploadItemId,
                                                                    uint32_t(sizeof uploadItemId))
                                     : 0;
        ShowPopup(detailsTask ? "Getting details..." : "Failed!", detailsTask ? 0 : 1, 1, kPageLevelList);
        return 1;
    case 73: ShowUploadSettings(); return 1;
    case 77:
        if (g_NetInterface)
            g_NetInterface->ShowStorePage(WorkshopAgreementAddress());
        return 1;
    // The parameter is CreateWorkshopItem's replace flag: 0 from the Submit button, 1 from "Create
    // New" for an item that can't be used.
    case 78:
        if (!CreateWorkshopItem(event.parameter))
            rootMenu->ShowPage(kPageLevelList);
        return 1;
    case 80:
        // Values above 2 become 2, so the setting always names one of the three visibilities.
        uploadEdit.visibility = event.parameter <= 2 ? event.parameter : 2;
        MarkVisibilityRows();
        ShowUploadSettings();
        return 1;
    case 74: MarkVisibilityRows(); return 1;
    case 75: ShowPlayerTagsPage(); return 1;
    case 76: MarkExampleTagRows(event.parameter); return 1;
    case 81: NormalizeTag(event.parameter, 0); return 1;
    // The parameter is the index of the example and the second word is the tag slot, which
    // MarkExampleTagRows wrote into the row. Both are checked before they index an array.
    case 82:
        if (event.parameter < uint32_t(kWorkshopExampleTagCount) && event.words[kEventSecondWord] < 4) {
            std::snprintf(uploadEdit.tags[event.words[kEventSecondWord]], sizeof uploadEdit.tags[0], "%s",
                          kWorkshopExampleTags[event.parameter]);
            // Forced, because the new text is already in the slot when NormalizeTag takes its copy
            // to compare with, so the change alone would not redraw the page.
            NormalizeTag(event.words[kEventSecondWord], 1);
        }
        return 1;
    case 83:
        // The bounds keep the index inside players and match the counts the page can list.
        if (event.parameter >= 2 && event.parameter <= 8)
            uploadEdit.players[event.parameter] = uploadEdit.players[event.parameter] ? 0 : 1;
        ShowPlayerTagsPage();
        return 1;
    case 84:
    case 85: {
        // The reference lets both switches share the toggle; 84 is free for all, 85 is teamplay.
        uint32_t& flag = event.actionCode == 84 ? uploadEdit.freeForAll : uploadEdit.teamplay;
        flag = flag ? 0 : 1;
        ShowTagsPage();
        return 1;
    }
    case 79:
        // Clears the name that action 88 may have left, so the settings page no longer returns to
        // the tags row.
        SetReturnFocus(kUploadSettingsPage, "");
        // A refused request leaves its popup up; a pending result shows over the level list.
        if (!UploadWorkshopItem() && pendingResult != kResultSuccess)
            rootMenu->ShowPage(kPageLevelList);
        return 1;
    case 86:
        uploadEdit.extractable = uploadEdit.extractable ? 0 : 1;
        ShowUploadSettings();
        return 1;
    case 87:
        if (selectedSequence)
            OsOpenExternal(ModItemFolder(ToWide(selectedSequence->fileName)));
        return 1;
    case 88:
        // Back from the no-tags warning, the cursor waits on the tags.
        SetReturnFocus(kUploadSettingsPage, "ESU Tags");
        return 1;
    case 90: {
        // 1 the selected Workshop sequence's item, 2 the item being published.
        const uint64_t item = event.parameter == 1 && selectedSequence && selectedSequence->workshop
                                  ? selectedSequence->GetWorkshopItemId()
                              : event.parameter == 2 && InModdingMode() ? uploadItemId
                                                                                       : 0;
        if (item != 0 && g_NetInterface)
            g_NetInterface->ShowStorePage(WorkshopItemAddress(item));
        return 1;
    }
    // Ends a successful publish: the item's store page opens and the downloads turned off by
    // UploadWorkshopItem are allowed again. Without an item id only the page is skipped.
    case 91:
        if (g_NetInterface) {
            if (uploadItemId != 0)
                g_NetInterface->ShowStorePage(WorkshopItemAddress(uploadItemId));
            g_NetInterface->SetWorkshopDownloadsEnabled(1);
        }
        return 1;
    default: return 0;
    }
}
