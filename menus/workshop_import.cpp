// Importing a subscribed Workshop sequence into the modding folder as an
// ordinary sequence. Packages come from other users: every name in them is
// hostile, so only the entries the package layout names are taken.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/user_files.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/workshop_scan.h"
#include "game/game.h"
#include "game/result_code.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/workshop_records.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

// Page numbers handed to rootMenu->ShowPage. The overwrite page is shown when the target folder
// exists and no overwrite was asked for, the done page after a successful import, and the popup
// page while details are fetched or after that fetch fails.
constexpr uint32_t kImportOverwritePage = 36;
constexpr uint32_t kImportDonePage = 37;
constexpr uint32_t kImportPopupPage = 27;
// Result codes passed to SetPendingResult, so each step of the import that fails reports its own
// cause.
constexpr int32_t kCodeIdFileNotMade = 35;
constexpr int32_t kCodeFolderNotDeleted = 42;
constexpr int32_t kCodeNotYours = 43;
constexpr int32_t kCodeNotExtracted = 44;
constexpr int32_t kImportRowsShown = 10;
// A script list longer than this is no list the game wrote.
constexpr int64_t kScriptListMaxBytes = 64 * 1024;
constexpr size_t kScriptNameLimit = 256;

// The size test comes first because text.size() - n is unsigned and would wrap for a text shorter
// than the tail. The comparison is case-sensitive, so "A.TXT" does not end in ".txt".
bool HasTail(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// "mods/Foo//" becomes "mods/Foo". A lone "/" is kept, and an empty string comes back empty.
std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// One package entry into a file of the target folder; a missing entry is
// passed over, a failed copy answers false.
bool CopyEntryOut(CContainer& box, const std::string& container, const std::string& entry,
                  const std::string& target) {
    if (!box.HasEntry(container, entry.c_str()))
        return true;
    // ReadContainer answers with the path of an extracted part, empty on failure. The part has to
    // be copied before DeleteParts runs, and DeleteParts runs whether or not the copy worked.
    const std::string part = box.ReadContainer(container, entry.c_str());
    const bool copied = !part.empty() && SaveUserFileFrom(target, part);
    box.DeleteParts();
    return copied;
}

// The scripts a level's list names that may stand in its folder.
std::vector<std::string> ReadScriptList(CContainer& box, const std::string& container, const std::string& entry) {
    std::vector<std::string> names;
    if (!box.HasEntry(container, entry.c_str()))
        return names;
    // A list that cannot be read leaves names empty, which is no error to the caller: the level is
    // then imported without scripts.
    const std::string part = box.ReadContainer(container, entry.c_str());
    std::vector<uint8_t> bytes;
    if (!part.empty() && OsReadUserFile(part, size_t(kScriptListMaxBytes), bytes) == OsReadResult::Ok) {
        std::string name;
        // The loop runs one step past the last byte so that a final line without a newline is
        // still taken. For "a.txt", newline, "b.txt" (11 bytes), i = 5 ends the first name and i =
        // 11 the second.
        for (size_t i = 0; i <= bytes.size(); ++i) {
            if (i < bytes.size() && bytes[i] != 10) {
                name.push_back(char(bytes[i]));
                continue;
            }
            // A name may have at most 255 characters. Empty lines fail the tail test and are
            // dropped without a log entry, and a carriage return left before the newline makes the
            // name fail that test too.
            if (name.size() < kScriptNameLimit && IsAsciiOnly(name) && IsSafePathName(name) &&
                HasTail(name, ".txt"))
                names.push_back(name);
            else if (!name.empty())
                LogMessagef("Package script refused: %s", name.c_str());
            name.clear();
        }
    }
    box.DeleteParts();
    return names;
}

// "Sequence.seq", and per level its level file and the scripts of its list;
// false when the package holds no readable sequence, a level name that would
// leave the folder, or a file cannot be written.
bool UnpackPackageLayout(CContainer& box, const std::string& container, const std::string& folder) {
    // The modding folder itself may not be there yet.
    if (!OsCreateDirectories(WithoutSlash(folder)))
        return false;
    // The probe serves to validate the sequence and to supply the level names; the file itself is
    // copied over unchanged and rewritten later by ImportWorkshopPackage.
    CLevelCollection probe("Import");
    const std::string sequencePart = box.ReadContainer(container, "Sequence.seq");
    // The order matters: the sequence is saved after it has parsed, so an unreadable one never
    // reaches the folder.
    const bool read = !sequencePart.empty() && probe.ReadSequenceFile(sequencePart, "Import") &&
                      SaveUserFileFrom(folder + "Sequence.seq", sequencePart);
    box.DeleteParts();
    if (!read)
        return false;
    for (int32_t i = 0; i < probe.GetLevelCount(); ++i) {
        char text[32] = {};
        probe.GetLevelName(i, text, sizeof text);
        const std::string level = text;
        // A refused level name ends the whole import, while a refused script name is just left
        // out. The name is checked before it becomes part of any path on disk.
        if (!IsAsciiOnly(level) || !IsSafePathName(level)) {
            LogMessagef("Package level refused: %s", level.c_str());
            return false;
        }
        const std::string levelFolder = folder + level + "/";
        // A level folder that is already there is accepted; Failed is the one result that stops
        // the import.
        if (OsCreateDirectory(WithoutSlash(levelFolder)) == OsCreateResult::Failed)
            return false;
        // Entries inside the package are separated by a backslash, paths on disk by a slash: level
        // "Cave" goes from "Cave\Cave.lvl" to "Cave/Cave.lvl" below the target folder. A package
        // without that entry still passes.
        if (!CopyEntryOut(box, container, level + "\\" + level + ".lvl", levelFolder + level + ".lvl")) {
            return false;
        }
        for (const std::string& script : ReadScriptList(box, container, level + "\\scripts.inf"))
            if (!CopyEntryOut(box, container, level + "\\" + script, levelFolder + script))
                return false;
    }
    return true;
}

}  // namespace

int32_t ImportWorkshopPackage(CContainer& box, const std::string& container, const std::string& name,
                              uint64_t itemId) {
    // The target must not exist yet, which is what allows the cleanup below to delete the whole
    // folder. A caller that means to overwrite has to remove the old folder first, as
    // ExtractWorkshopSequence does.
    if (container.empty() || !IsImportFolderName(name) || ModItemExists(name))
        return kCodeNotExtracted;
    const std::string folder = ModItemFolder(name);
    if (folder.empty() || !UnpackPackageLayout(box, container, folder)) {
        // The folder was made here: nothing of the user's is in it.
        if (!folder.empty()) {
            DeleteFolderTree(folder, 1);
            OsRemoveDirectory(WithoutSlash(folder));
        }
        return kCodeNotExtracted;
    }
    CLevelCollection sequence(name);
    if (!sequence.ReadSequenceFile(SequenceFilePath(name), name))
        return kCodeNotExtracted;
    if (!sequence.WriteWorkshopIdFile(itemId))
        return kCodeIdFileNotMade;
    // These changes are made in memory and reach the disk through WriteSequenceFile, whose result
    // becomes the result of the import. With workshop at 0 the copy counts as an ordinary
    // sequence.
    sequence.ClearIdBlob();
    sequence.workshop = 0;
    sequence.displayName.clear();
    return sequence.WriteSequenceFile("", 0);
}

bool IsImportFolderName(const std::string& name) {
    // Names have at most 31 characters, and "mainmenu" is refused in any mix of cases.
    return name.size() < 32 && IsAsciiOnly(name) && IsSafePathName(name) && strcasecmp(name.c_str(), "MainMenu") != 0 &&
           !IsBuiltInCollectionName(name, 0);
}

// The list owns its collections, so a pointer taken from it with Get dangles after this call.
void CMainMenu::ClearImportList() {
    for (int32_t i = 0; i < importSequences.GetCount(); ++i)
        delete importSequences.Get<CLevelCollection>(i);
    importSequences.RemoveAll();
}

void CMainMenu::BuildImportList() {
    ClearImportList();
    NX_CPtrArray* installed = g_NetInterface ? g_NetInterface->GetInstalledItems() : nullptr;
    // Items that yield no collection are skipped, so a position in importSequences need not match
    // the position among the installed items.
    for (int32_t i = 0; installed && i < installed->GetCount(); ++i)
        if (CLevelCollection* sequence = ScanWorkshopCollections(i, 0))
            importSequences.Add(sequence);
    // Sorting has to come before the rows are made, because each row carries its sequence's index
    // in importSequences.
    SortSequencesByName(importSequences);
    if (!importList)
        return;
    importList->DeleteItems();
    CMenuItem* last = nullptr;
    for (int32_t i = 0; i < importSequences.GetCount(); ++i) {
        const CLevelCollection* sequence = importSequences.Get<CLevelCollection>(i);
        if (!sequence->workshop || sequence->builtIn)
            continue;
        // Skipped sequences keep their index: if entry 0 is passed over, the first row carries 1.
        // "LI First" therefore depends on the list still being empty, not on i being 0.
        last = AddMenuItem(importList, sequence->fileName.c_str(), kItemButton, 0, 26, uint32_t(i),
                           importList->items->GetCount() == 0 ? "LI First" : "");
        last->desc.closesPage = 1;
    }
    // A single row keeps the name "LI First", and the focus targets below count on that.
    const int32_t count = importList->items->GetCount();
    if (last && count > 1)
        std::snprintf(last->desc.name, sizeof last->desc.name, "%s", "LI Last");
    if (importBack) {
        // Up to the list's last row, down round to its first.
        std::snprintf(importBack->desc.focusTargets[0], kMenuNameLength, "%s",
                      count == 0 ? "None" : count == 1 ? "LI First" : "LI Last");
        std::snprintf(importBack->desc.focusTargets[2], kMenuNameLength, "%s", count == 0 ? "None" : "LI First");
    }
    // Height is 50 per visible row, with at least one row and at most ten: 0 sequences give 50, 4
    // give 200 and 25 give 500.
    const int32_t rows = count < kImportRowsShown ? count : kImportRowsShown;
    importList->desc.visibleRows = uint32_t(rows > 0 ? rows : 1);
    importList->desc.size.y = float(rows > 0 ? rows : 1) * 50.0f;
    importList->Update();
}

// Runs up to twice for one import: with overwrite 0 an existing folder leads to the question page
// and nothing is touched; a nonzero value deletes the folder and goes on.
void CMainMenu::ExtractWorkshopSequence(uint32_t overwrite) {
    if (importChoice < 0 || importChoice >= importSequences.GetCount())
        return;
    const CLevelCollection* entry = importSequences.Get<CLevelCollection>(importChoice);
    const std::string name = entry->GetDisplayName();
    // The name comes from another user's package: it must be a plain folder
    // name of the modding folder, never a path, a game name or a link.
    if (!CollectionHasSequence(entry) || !IsImportFolderName(name)) {
        SetPendingResult(kCodeNotExtracted);
        return;
    }
    SetReturnFocus(kPageSequenceBrowser, "Sequence Extract");
    const std::string folder = ModItemFolder(name);
    // An empty folder path is treated as Other, so it can't pass for a free target and ends in
    // kCodeFolderNotDeleted once overwriting is asked for.
    const OsPathKind kind = folder.empty() ? OsPathKind::Other : OsGetPathKind(WithoutSlash(folder));
    if (kind != OsPathKind::Missing) {
        if (!overwrite) {
            rootMenu->ShowPage(kImportOverwritePage);
            return;
        }
        // The kind is tested first, so anything at that path other than a directory is reported
        // and left alone.
        if (kind != OsPathKind::Directory || !DeleteFolderTree(folder, 1) ||
            !OsRemoveDirectory(WithoutSlash(folder))) {
            SetPendingResult(kCodeFolderNotDeleted);
            return;
        }
    }
    const uint64_t itemId = entry->GetWorkshopItemId();
    // A task of 0 means that no query was started; the popup then says so, and TakeItemDetails
    // returns at once for it.
    importTask = g_NetInterface ? g_NetInterface->StartNetTask(kNetTaskQueryItem, &itemId, sizeof itemId) : 0;
    ShowPopup(importTask ? "Getting details..." : "Failed!", importTask ? 0 : 1, 1, kPageSequenceBrowser);
    rootMenu->ShowPage(kImportPopupPage);
}

// A null answer means idle, still pending or failed; a failure has already shown its popup here,
// so callers need no handling of their own.
const NetQueriedItem* CMainMenu::TakeItemDetails(uint32_t& task, uint32_t failedTarget) {
    if (task == 0 || !g_NetInterface || g_NetInterface->GetNetTaskState(task) == kNetTaskPending)
        return nullptr;
    const uint32_t state = g_NetInterface->GetNetTaskState(task);
    // Clearing the caller's task makes a finished query be consumed once, whether it succeeded or
    // failed.
    task = 0;
    const NetQueriedItem* item = g_NetInterface->GetQueriedItemDetails();
    if (state == kNetTaskDone && item)
        return item;
    ShowPopup("Failed!", 1, 1, failedTarget);
    rootMenu->ShowPage(kImportPopupPage);
    return nullptr;
}

void CMainMenu::PollImportTask() {
    if (const NetQueriedItem* item = TakeItemDetails(importTask, kPageSequenceBrowser))
        UnpackWorkshopSequence(item->details.ownerId);
}

void CMainMenu::UnpackWorkshopSequence(uint64_t ownerId) {
    CContainer* box = g_Game ? g_Game->container : nullptr;
    if (!box || importChoice < 0 || importChoice >= importSequences.GetCount())
        return;
    const CLevelCollection* entry = importSequences.Get<CLevelCollection>(importChoice);
    // Everything needed from the entry is copied into locals here, because ClearImportList below
    // deletes the entry.
    const std::string container = GetCollectionFilePath(entry);
    const std::string name = entry->GetDisplayName();
    const uint64_t itemId = entry->GetWorkshopItemId();
    bool extractable = false;
    // The marker entry must hold at least one byte to count; an empty one leaves the owner check
    // in force.
    if (!container.empty() && box->HasEntry(container, "extractable.bin")) {
        const std::string part = box->ReadContainer(container, "extractable.bin");
        extractable = !part.empty() && OsFileSize(part) >= 1;
        box->DeleteParts();
    }
    ClearImportList();
    // An owner not known (0) is nobody's proof of owning the item.
    const uint64_t localUser = g_NetInterface ? g_NetInterface->GetLocalUserId() : 0;
    if (!extractable && (ownerId == 0 || ownerId != localUser)) {
        SetPendingResult(kCodeNotYours);
    } else {
        const int32_t result = ImportWorkshopPackage(*box, container, name, itemId);
        // The name of the file that could not be written goes into messageText before the result
        // is set.
        if (result == kCodeIdFileNotMade)
            std::snprintf(messageText, sizeof messageText, "%s", "WorkshopItem.txt");
        SetPendingResult(result);
    }
    // Testing pendingResult covers both the ownership refusal and the import's own result. The
    // sequence list is rebuilt on success, before the browser is built again.
    if (pendingResult == kResultSuccess) {
        RebuildSequenceList();
        BuildSequenceBrowser(0, 0);
        rootMenu->ShowPage(kImportDonePage);
    } else {
        BuildSequenceBrowser(0, 0);
        rootMenu->ShowPage(kPageSequenceBrowser);
    }
}
