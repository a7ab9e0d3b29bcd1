// The Workshop item's upload settings: read from the item and the first
// level, edited tag by tag, and the requests that create and update the item.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "elements/list_items.h"
#include "engine/core/container.h"
#include "engine/core/text.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/team_layout.h"
#include "game/game.h"
#include "game/result_code.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/workshop_records.h"
#include "platform/os/files.h"

namespace {

// The same pages as kPublishPopupPage and kUploadSettingsPage in menus/workshop_publish.cpp.
constexpr uint32_t kSettingsPopupPage = 27;
constexpr uint32_t kUploadPage = 20;
constexpr uint32_t kNoTagsPage = 26;
constexpr uint32_t kUpdatedPage = 29;
constexpr int32_t kCodeReservedTag = 38;
constexpr int32_t kCodeIdNotRemoved = 32;
constexpr int32_t kCodeStagingNotCleared = 31;
constexpr int32_t kCodeNoSelection = 46;
constexpr int32_t kCodeIdNotWritten = 35;
// Counted in calls of PollPublishTasks, not in time: 300 calls last five seconds if it runs 60
// times a second.
constexpr int32_t kSubscribeWaitFrames = 300;
// Must match the number of slots in UploadSettings::tags. Action 82 in HandleWorkshopEvent checks
// against a literal 4.
constexpr int32_t kTagSlots = 4;
constexpr uint32_t kLinkedItemPage = 19;
// The store's answers that page 19 tells apart.
constexpr int32_t kStoreResultNotFound = 9;
constexpr int32_t kStoreResultAccessDenied = 15;

// Takes the slot by reference to an array so that sizeof gives its 32 bytes. Longer text is cut to
// 31 characters and the terminator.
void SetTag(char (&tag)[32], const std::string& text) { std::snprintf(tag, sizeof tag, "%s", text.c_str()); }

}  // namespace

// Fills uploadRead from the store item, if asked to, and from the sequence's first level, then
// copies it to uploadEdit. The user changes only uploadEdit; uploadRead stays as found, and the
// tag pages compare the two to write "[detected]".
void CMainMenu::ReadUploadSettings(uint32_t fromItem) {
    uploadRead = UploadSettings{};
    // Neither source read here gives a visibility, so the present one is carried across the reset.
    uploadRead.visibility = uploadEdit.visibility;
    const NetQueriedItem* item = g_NetInterface ? g_NetInterface->GetQueriedItemDetails() : nullptr;
    if (fromItem && item) {
        int32_t slot = 0;
        char name[kWorkshopTagNameSize];
        // GetListItem takes the item's tag list apart name by name. "Extractable" becomes a flag,
        // and names in the fixed tag table are passed over because WorkshopItemTags makes such
        // tags from the settings. What remains is the user's own and fills the four slots in
        // order; further names are dropped.
        for (int32_t n = 0; GetListItem(item->details.tags, n, name, sizeof name); ++n) {
            if (std::strcmp(name, "Extractable") == 0)
                uploadRead.extractable = 1;
            else if (FindWorkshopTag(name) == kWorkshopTagCount && name[0] != 0 && slot < kTagSlots)
                SetTag(uploadRead.tags[slot++], name);
        }
    }
    if (selectedSequence) {
        uploadRead.singleplayer = selectedSequence->IsSingleplayer();
        char level[32] = {};
        LevelHeader header{};
        // Only the first level decides which modes and player counts are detected. If it can't be
        // read, they all stay off.
        if (selectedSequence->GetLevelName(0, level, sizeof level) &&
            ReadLevelHeaderFile(ModLevelFilePath(ToWide(selectedSequence->fileName), ToWide(level)), &header)) {
            // The header's maximum may be above 8, so the loop is also held to the size of
            // players.
            for (int32_t n = 1; n <= header.maxPlayers && n <= 8; ++n)
                for (int32_t bit : {1, 4, 8, 16}) {
                    // The mode bits 1, 4, 8 and 16 stand for 1, 2, 3 and 4 teams, where one team
                    // means free for all.
                    const int32_t teams = bit == 1 ? 1 : bit == 4 ? 2 : bit == 8 ? 3 : 4;
                    // A count fits a mode if it divides evenly among the teams. With a maximum of
                    // 6 and modes 4 and 8, two teams give 2, 4 and 6 and three teams give 3 and 6,
                    // so 2, 3, 4 and 6 are marked and 5 is not.
                    if ((header.teamModes & bit) && n % teams == 0) {
                        uploadRead.players[n] = 1;
                        (bit == 1 ? uploadRead.freeForAll : uploadRead.teamplay) = 1;
                    }
                }
            // A custom layout always means teamplay, and allows exactly the number of players it
            // holds. Counts outside 1 to 8 are not marked.
            for (const char* layout : header.teamLayouts)
                if (layout[0] != 0) {
                    uploadRead.teamplay = 1;
                    const int32_t count = GetLayoutPlayerCount(layout);
                    if (count >= 1 && count <= 8)
                        uploadRead.players[count] = 1;
                }
        }
        // The last hit wins, so this ends as the largest marked count, and ShowPlayerTagsPage
        // lists rows up to it. It stays 0 if no count of 2 or more is marked.
        for (uint32_t n = 2; n <= 8; ++n)
            if (uploadRead.players[n])
                uploadRead.highestCount = n;
    }
    // Must come before the two calls below, which both read uploadEdit.
    uploadEdit = uploadRead;
    ShowTagsPage();
    RefreshUploadTarget();
}

void CMainMenu::RefreshUploadTarget() {
    // Without a first tag the upload warns before it goes.
    if (uploadItem) {
        // With a first tag the button leads to page 27 and action 79, the upload. Without one it
        // leads to the warning on page 26 and action 88, which sets the cursor on the tags row.
        // Every change to the tags has to be followed by this call.
        const bool tagged = uploadEdit.tags[0][0] != 0;
        uploadItem->desc.targetPage = tagged ? kSettingsPopupPage : kNoTagsPage;
        uploadItem->desc.event.actionCode = tagged ? 79 : 88;
    }
}

// Tidies one slot after it was typed in or filled from an example. An empty slot is closed up;
// other text is trimmed, checked against reserved words and the other slots, and given its
// standard spelling. Then the pages that depend on the tags are brought up to date.
void CMainMenu::NormalizeTag(uint32_t slot, uint32_t force) {
    (void)force;
    if (slot >= uint32_t(kTagSlots))
        return;
    auto& tags = uploadEdit.tags;
    // The slot already holds the new text here, so the later comparison finds only the changes
    // made by this method.
    const UploadSettings before = uploadEdit;
    bool reserved = false;
    std::string tag(tags[slot], strnlen(tags[slot], sizeof tags[slot]));
    // The slots after it move up by one and the last becomes empty: "Arena", "", "Race", "" turns
    // into "Arena", "Race", "", "".
    if (tag.empty()) {
        for (uint32_t k = slot; k + 1 < uint32_t(kTagSlots); ++k)
            std::memcpy(tags[k], tags[k + 1], sizeof tags[k]);
        std::memset(tags[kTagSlots - 1], 0, sizeof tags[kTagSlots - 1]);
    } else {
        const size_t first = tag.find_first_not_of(' ');
        // Only spaces are trimmed, so "  race " becomes "race". Text of nothing but spaces becomes
        // empty, which needs its own case because there is no first character to count from.
        tag = first == std::string::npos ? std::string() : tag.substr(first, tag.find_last_not_of(' ') - first + 1);
        bool cleared = false;
        // The fixed tag names are set through the settings and not by hand, so one typed in any
        // mix of case is cleared with a message.
        for (const auto& word : WorkshopTagNames)
            if (strcasecmp(tag.c_str(), word) == 0) {
                SetPendingResult(kCodeReservedTag);
                cleared = reserved = true;
            }
        // A tag already in another slot is cleared without a message. The slot itself is left out,
        // or every tag would match its own text.
        for (uint32_t k = 0; k < uint32_t(kTagSlots) && !cleared; ++k)
            if (k != slot && strcasecmp(tag.c_str(), tags[k]) == 0)
                cleared = true;
        if (cleared)
            tag.clear();
        // Takes over the example's exact spelling, because MarkExampleTagRows finds the selected
        // row with a case-sensitive comparison.
        for (const auto& example : kWorkshopExampleTags)
            if (!tag.empty() && strcasecmp(tag.c_str(), example) == 0)
                tag = example;
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // may hold for text outside ASCII.
        if (!tag.empty())
            tag[0] = char(std::toupper(static_cast<unsigned char>(tag[0])));
        SetTag(tags[slot], tag);
    }
    // The page is rebuilt only if the text was changed here or the caller asks for it.
    if (force || std::memcmp(before.tags, tags, sizeof tags) != 0)
        ShowTagsPage();
    // Has to come after ShowTagsPage, which deletes the old rows and drops a refocusItem that
    // belongs to them. The name looked up is the one that page gives the slot's input row.
    if (reserved) {
        // The message's OK gives the cursor back to the slot to type again.
        char name[kMenuNameLength];
        std::snprintf(name, sizeof name, "STA Tag%u", unsigned(slot));
        refocusItem = rootMenu->FindItemByName(name);
    }
    MarkExampleTagRows(slot);
    RefreshUploadTarget();
}

// Starts the creation of an empty store item and returns 1 if the task is running.
// PollPublishTasks then saves the new id and opens the settings page; the content goes up later
// through UploadWorkshopItem. On 0 a pending result holds the reason.
uint32_t CMainMenu::CreateWorkshopItem(uint32_t replace) {
    if (!selectedSequence) {
        SetPendingResult(kCodeNoSelection);
        return 0;
    }
    if (replace) {
        const std::string idFile = WorkshopIdFilePath(ToWide(selectedSequence->fileName));
        // The old link must be gone before a new item is made. A file that doesn't exist is fine;
        // one that can't be deleted stops the creation.
        if (idFile.empty() || (OsGetPathKind(idFile) != OsPathKind::Missing && !OsDeleteFile(idFile))) {
            SetPendingResult(kCodeIdNotRemoved);
            return 0;
        }
    }
    const std::string wse = WseFolder(1);
    if (wse.empty() || !DeleteFolderTree(wse, 1)) {
        SetPendingResult(kCodeStagingNotCleared);
        return 0;
    }
    createTask = g_NetInterface ? g_NetInterface->StartNetTask(kNetTaskCreateItem, nullptr, 0) : 0;
    if (createTask == 0) {
        SetPendingResult(kCodeStagingNotCleared);
        return 0;
    }
    // ReadUploadSettings keeps the visibility it finds, so the settings are reset first and a new
    // item doesn't take over that of the item handled before.
    uploadEdit = UploadSettings{};
    // With 0 the tags of an item queried earlier are ignored, and only the level is read.
    ReadUploadSettings(0);
    ShowPopup("Working...", 0, 1, kPageLevelList);
    return 1;
}

// Builds all rows anew from uploadEdit, so a toggle is shown by calling this again after the
// change.
void CMainMenu::ShowUploadSettings() {
    if (!uploadRows)
        return;
    uploadRows->DeleteItems();
    CMenuItem* title = AddMenuItem(uploadRows, "Workshop Item Settings", kItemTextLine, 0, 0, 0, "");
    // The panel's style is copied first, so the title differs from the other rows only in its text
    // mode.
    title->desc.style = uploadRows->desc.style;
    title->desc.style.ownStyle = 1;
    title->desc.style.textMode = 0;
    char text[64];
    // The remainder keeps the index within the three names.
    std::snprintf(text, sizeof text, "Visibility: %s", kWorkshopVisibilityNames[uploadEdit.visibility % 3]);
    AddMenuItem(uploadRows, text, kItemPageLink, 21, 74, uploadEdit.visibility, "ESU Visibility", 1);
    AddMenuItem(uploadRows, "Image", kItemPageLink, 22, 0, 0, "ESU Image", 1);
    if (selectedSequence)
        AddMenuItem(uploadRows, "Tags", kItemPageLink, 23, 0, 0, "ESU Tags", 1);
    std::snprintf(text, sizeof text, "Extractable: %s", uploadEdit.extractable ? "Yes" : "No");
    AddMenuItem(uploadRows, text, kItemButton, 0, 86, 0, "ESU Extract");
    // Ten rows at most are visible, each 50 units high. With a sequence selected there are five
    // rows, title included, which makes 250.
    const int32_t rows = uploadRows->items->GetCount() < 10 ? uploadRows->items->GetCount() : 10;
    uploadRows->desc.visibleRows = uint32_t(rows);
    uploadRows->desc.size.y = float(rows) * 50.0f;
    uploadRows->Update();
}

// Moves publishing on by one step each time it is called, without waiting: item creation, upload,
// query of the uploaded item, then subscription. A task id of 0 means that step isn't running, and
// each finished step starts or shows the next one.
void CMainMenu::PollPublishTasks() {
    if (!g_NetInterface)
        return;
    PollLinkedItemTask();
    if (createTask != 0) {
        const uint32_t state = g_NetInterface->GetNetTaskState(createTask);
        if (state != kNetTaskPending) {
            // Cleared before the result is used, so a finished task is acted on only once.
            createTask = 0;
            const NetItemResult& created = *g_NetInterface->GetLastItemResult();
            // A task that is done but brought no item id counts as failed too.
            if (state != kNetTaskDone || created.itemId == 0) {
                ShowPopup("Failed!", 1, 1, kPageLevelList);
                rootMenu->ShowPage(kSettingsPopupPage);
            } else if (!selectedSequence || !selectedSequence->WriteWorkshopIdFile(created.itemId)) {
                // The message names the link file, which could not be written. PrepareSubmit reads
                // that file to find the item the next time.
                std::snprintf(messageText, sizeof messageText, "%s", "WorkshopItem.txt");
                SetPendingResult(kCodeIdNotWritten);
                rootMenu->ShowPage(kPageLevelList);
            } else {
                // From here on the upload, the query and the store page work on the new item.
                // createdItem tells the subscription step that no earlier subscription needs to be
                // looked for.
                uploadItemId = created.itemId;
                createdItem = 1;
                ShowUploadSettings();
                rootMenu->ShowPage(kUploadPage);
            }
        }
    }
    if (uploadTask != 0) {
        const uint32_t state = g_NetInterface->GetNetTaskState(uploadTask);
        if (state != kNetTaskPending) {
            uploadTask = 0;
            if (state == kNetTaskDone) {
                // A finished upload is not yet the end: the item is queried first, and downloads
                // stay off until action 91.
                queryTask = g_NetInterface->StartNetTask(kNetTaskQueryItem, &uploadItemId, sizeof uploadItemId);
            } else {
                char text[64];
                std::snprintf(text, sizeof text, "Failed! (Error Code: %d)",
                              int(g_NetInterface->GetLastItemResult()->result));
                ShowPopup(text, 1, 1, kPageLevelList);
                g_NetInterface->SetWorkshopDownloadsEnabled(1);
            }
            // The task has ended either way, so nothing reads the package any more. Doing this
            // while it was pending would take the content away from under the upload.
            if (g_Game && g_Game->container)
                g_Game->container->DeleteParts();
            const std::string wse = WseFolder(0);
            if (!wse.empty()) {
                DeleteFolderTree(wse, 1);
                OsRemoveDirectory(wse);
            }
        }
    }
    // Only the end of the query matters here; its answer is not looked at.
    if (queryTask != 0 && g_NetInterface->GetNetTaskState(queryTask) != kNetTaskPending) {
        queryTask = 0;
        subscribeWait = -1;
        // An item just created, or one already subscribed to, is requested at once. For any other
        // the request is put off by the countdown below.
        if (createdItem || g_NetInterface->IsSubscribed(uploadItemId)) {
            g_NetInterface->RequestWorkshopSubscribe(uploadItemId);
            rootMenu->ShowPage(kUpdatedPage);
        } else {
            subscribeWait = kSubscribeWaitFrames;
        }
        createdItem = 0;
    }
    // Above 0 it counts down by one per call, at 0 it fires once, and -1 means idle. The first
    // step down happens in the same call that set it.
    if (subscribeWait > 0) {
        --subscribeWait;
    } else if (subscribeWait == 0) {
        subscribeWait = -1;
        g_NetInterface->RequestWorkshopSubscribe(uploadItemId);
        rootMenu->ShowPage(kUpdatedPage);
    }
}

// Rebuilds the tag slots, the multiplayer switches and the hint from uploadEdit. Called after each
// change to them, so item pointers into these panels don't outlive it.
void CMainMenu::ShowTagsPage() {
    if (!tagRows || !tagPlayers)
        return;
    // DeleteItems is about to remove these rows, and a pointer kept to one of them would dangle.
    if (refocusItem && (refocusItem->panel == tagRows || refocusItem->panel == tagPlayers))
        refocusItem = nullptr;
    tagRows->DeleteItems();
    for (uint32_t slot = 0; slot < uint32_t(kTagSlots); ++slot) {
        char label[16], name[kMenuNameLength];
        std::snprintf(label, sizeof label, "Tag %u: ", unsigned(slot + 1));
        std::snprintf(name, sizeof name, "STA Tag%u", unsigned(slot));
        // The parameter is the slot, so action 81 tells NormalizeTag which one was edited.
        CMenuItem* input = AddMenuItem(tagRows, label, kItemTextInput, 0, 81, slot, name);
        // The input writes straight into uploadEdit, so the typed text is in place before action
        // 81 runs.
        input->desc.inputBuffer = uploadEdit.tags[slot];
        input->desc.inputSize = sizeof uploadEdit.tags[slot];
        input->desc.inputClass = 7;
        input->desc.labelPrefix = 1;
        std::snprintf(name, sizeof name, "STA TagE%u", unsigned(slot));
        // The "#" beside the input opens the example tags, and action 76 marks them for this slot.
        CMenuItem* examples = AddMenuItem(tagRows, "#", kItemPageLink, 24, 76, slot, name, 1);
        examples->desc.style = tagRows->desc.style;
        examples->desc.style.ownStyle = 1;
        examples->desc.style.textMode = 0;
    }
    tagRows->Update();
    tagPlayers->DeleteItems();
    // Players, free for all and teamplay rows exist only for multiplayer, as do the tags made from
    // them.
    const bool multi = selectedSequence && !uploadEdit.singleplayer;
    if (tagHint) {
        tagHint->DeleteItems();
        if (multi) {
            CMenuItem* hint = AddMenuItem(tagHint,
                                          "Tag 1 will be referenced as \"Gamemode\" within the multiplayer's lobby list.",
                                          kItemTextLine, 0, 0, 0, "");
            hint->desc.style = tagHint->desc.style;
            hint->desc.style.ownStyle = 1;
            hint->desc.style.textMode = 2;
        }
        tagHint->Update();
    }
    if (multi) {
        AddMenuItem(tagPlayers, "Players", kItemPageLink, 25, 75, 0, "STA Players", 1);
        char text[64];
        // "[detected]" appears while the switch agrees with what the level gave, and goes when the
        // user changes it.
        std::snprintf(text, sizeof text, "Free for All: %s%s", uploadEdit.freeForAll ? "Yes" : "No",
                      uploadEdit.freeForAll == uploadRead.freeForAll ? " [detected]" : "");
        AddMenuItem(tagPlayers, text, kItemButton, 0, 84, 0, "STA FreeForAll");
        std::snprintf(text, sizeof text, "Teamplay: %s%s", uploadEdit.teamplay ? "Yes" : "No",
                      uploadEdit.teamplay == uploadRead.teamplay ? " [detected]" : "");
        AddMenuItem(tagPlayers, text, kItemButton, 0, 85, 0, "STA Teamplay");
    }
    const int32_t rows = tagPlayers->items->GetCount();
    // The panel is empty for a singleplayer sequence, and one visible row is the least it is
    // given.
    tagPlayers->desc.visibleRows = uint32_t(rows > 0 ? rows : 1);
    tagPlayers->Update();
    // Entry 2 is the way down. It must name a row that exists, so without the multiplayer rows it
    // leads to the Back button.
    std::snprintf(tagRows->desc.focusTargets[2], kMenuNameLength, "%s", multi ? "STA Players" : "STA Back");
    // Needs the new tag rows, since it walks through them and sets which ones are enabled.
    MarkTagSlotNames();
}

// Lists the counts from 2 up to the highest one detected, each as a switch for action 83.
void CMainMenu::ShowPlayerTagsPage() {
    if (!playerTagRows)
        return;
    playerTagRows->DeleteItems();
    CMenuItem* title = AddMenuItem(playerTagRows, "Players", kItemTextLine, 0, 0, 0, "");
    (void)title;
    // Counts in between are listed even if the level doesn't support them. With 2, 4 and 6
    // detected, 3 and 5 appear as "No [detected]" and can still be switched on.
    for (uint32_t n = 2; n <= uploadEdit.highestCount && n <= 8; ++n) {
        char text[64];
        std::snprintf(text, sizeof text, "%u Players: %s%s", unsigned(n), uploadEdit.players[n] ? "Yes" : "No",
                      uploadEdit.players[n] == uploadRead.players[n] ? " [detected]" : "");
        // Only the first row needs a name, for the way down set below.
        CMenuItem* row = AddMenuItem(playerTagRows, text, kItemButton, 0, 83, n, n == 2 ? "TAP First" : "");
        row->desc.style = playerTagRows->desc.style;
        row->desc.style.ownStyle = 1;
        row->desc.style.textMode = 1;
    }
    AddMenuItem(playerTagRows, "Back", kItemPageLink, 23, 0, 0, "TAP Back");
    const int32_t count = playerTagRows->items->GetCount();
    const int32_t rows = count < 10 ? count : 10;
    playerTagRows->desc.visibleRows = uint32_t(rows);
    playerTagRows->desc.size.y = float(rows) * 50.0f;
    // Without any count rows there is no "TAP First", so the way down leads to Back.
    std::snprintf(playerTagRows->desc.focusTargets[2], kMenuNameLength, "%s",
                  uploadEdit.highestCount >= 2 ? "TAP First" : "TAP Back");
    playerTagRows->Update();
}

// Chooses the message, the buttons and the first focus for the linked item page from the store's
// answer, then has the panels stacked. owner may be null, and the text then leaves the name out.
void CMainMenu::ShowLinkedItemChoice(const StoreItemDetails& item, const char* owner) {
    if (!linkedText || !linkedButtons)
        return;
    // The store's order runs the other way round: 0, 1 and 2 become 2, 1 and 0, and a larger value
    // becomes 0.
    uploadEdit.visibility = item.visibility <= 2 ? 2 - item.visibility : 0;
    const unsigned long long id = static_cast<unsigned long long>(uploadItemId);
    // Exactly one of the four cases holds. A missing or denied item is settled first, so its file
    // type isn't judged; otherwise types 0 and 2 count as usable.
    const bool missing = item.result == kStoreResultNotFound;
    const bool denied = item.result == kStoreResultAccessDenied;
    const bool foreign = !missing && !denied && item.fileType != 0 && item.fileType != 2;
    const bool own = !missing && !denied && !foreign;
    char text[512];
    if (missing) {
        std::snprintf(text, sizeof text, "The Workshop item with id %llu\ncould not be found and may have been deleted.",
                      id);
    } else if (denied) {
        std::snprintf(text, sizeof text, "The Workshop item with id %llu\ncould not be accessed.", id);
    } else if (foreign) {
        std::snprintf(text, sizeof text, "The item with id %llu is not a Kelto Pardovel level and can not be used.", id);
    } else {
        // A multiplayer sequence is called a level in the message.
        const char* kind = selectedSequence && !selectedSequence->IsSingleplayer() ? "level" : "sequence";
        // Falls back step by step: title and owner, title alone, then neither.
        if (owner)
            std::snprintf(text, sizeof text, "This %s is already linked to the Workshop item\n\"%s\" by \"%s\".", kind,
                          item.title, owner);
        else if (item.title[0] != 0)
            std::snprintf(text, sizeof text, "This %s is already linked to the Workshop item\n\"%s\".", kind,
                          item.title);
        else
            std::snprintf(text, sizeof text, "This %s is already linked to a Workshop item.", kind);
    }
    linkedText->DeleteItems();
    CMenuItem* line = AddMenuItem(linkedText, text, kItemTextLine, 0, 0, 0, "");
    line->desc.style = linkedText->desc.style;
    line->desc.style.ownStyle = 1;
    line->desc.style.textMode = 2;
    linkedText->Update();

    linkedButtons->DeleteItems();
    AddMenuItem(linkedButtons, "Cancel", kItemPageLink, kPageLevelList, 0, 0, "ESO Cancel");
    // A usable item can be updated, which opens the settings through action 73, or replaced by way
    // of page 28. For the others "Create New" runs action 78 directly with parameter 1, so the old
    // link file is deleted first.
    if (own) {
        AddMenuItem(linkedButtons, "Update Existing", kItemPageLink, kUploadPage, 73, 0, "ESO Update");
        AddMenuItem(linkedButtons, "Create New", kItemPageLink, 28, 0, 0, "ESO Create", 1);
    } else {
        AddMenuItem(linkedButtons, "Create New", kItemPageLink, kSettingsPopupPage, 78, 1, "ESO Create");
    }
    // One column for each button puts them all in a single row.
    linkedButtons->desc.columns = uint32_t(linkedButtons->items->GetCount());
    if (linkedShow) {
        linkedShow->DeleteItems();
        // A missing or denied item has nothing to show. The parameter 2 makes action 90 open
        // uploadItemId.
        if (own || foreign)
            AddMenuItem(linkedShow, "Show Item", kItemButton, 0, 90, 2, "ESO Show");
    }
    // The own item's choices stand above its message; otherwise the message
    // comes first and the way out last.
    CMenuPanel* order[3] = {};
    int32_t count = 0;
    if (own)
        order[count++] = linkedButtons;
    order[count++] = linkedText;
    if (linkedShow && linkedShow->items->GetCount() > 0)
        order[count++] = linkedShow;
    // The order has to be complete before stacking, which works out the total height from it.
    if (!own)
        order[count++] = linkedButtons;
    StackLinkedPanels(order, count);
    // The focus must name a button made above: "ESO Update" exists only for a usable item, and
    // "ESO Show" leads for a foreign one.
    if (CMenuPage* page = rootMenu->FindPage(kLinkedItemPage))
        std::snprintf(page->desc.firstFocusName, kMenuNameLength, "%s",
                      own ? "ESO Update" : foreign ? "ESO Show" : "ESO Create");
}

// Centres the given panels around 0 from top to bottom and links their rows for the cursor. Needs
// at least one panel, and each one besides the text must hold an item, because its first item's
// name is read.
void CMainMenu::StackLinkedPanels(CMenuPanel* const* order, int32_t count) {
    constexpr float kGap = 25.0f;
    float height = kGap * float(count - 1);
    for (int32_t i = 0; i < count; ++i)
        height += order[i]->desc.size.y;
    // Up and down lead from one row of choices to the next, round at the ends.
    CMenuPanel* rows[3] = {};
    size_t n = 0;
    // With panels of 50, 100 and 50 and two gaps of 25 the height is 250. The top starts at 125,
    // and the centres come out at 100, 0 and -100.
    float top = height / 2.0f;
    for (int32_t i = 0; i < count; ++i) {
        order[i]->desc.position.y = top - order[i]->desc.size.y / 2.0f;
        top -= order[i]->desc.size.y + kGap;
        // The message holds nothing to choose, so the cursor passes over it.
        if (order[i] != linkedText && n < 3)
            rows[n++] = order[i];
    }
    for (size_t i = 0; i < n; ++i) {
        // Adding n before the remainder keeps the index from going below 0. With two rows both
        // directions lead to the other one; a single row gets "None".
        const char* up = n > 1 ? rows[(i + n - 1) % n]->items->Get<CMenuItem>(0)->desc.name : "None";
        const char* down = n > 1 ? rows[(i + 1) % n]->items->Get<CMenuItem>(0)->desc.name : "None";
        std::snprintf(rows[i]->desc.focusTargets[0], kMenuNameLength, "%s", up);
        std::snprintf(rows[i]->desc.focusTargets[2], kMenuNameLength, "%s", down);
    }
    // A show panel without a button was not stacked, so names from an earlier item are cleared
    // from it.
    if (linkedShow && linkedShow->items->GetCount() == 0)
        linkedShow->desc.focusTargets[0][0] = linkedShow->desc.focusTargets[2][0] = 0;
    // Comes last, after positions and focus targets are set.
    for (CMenuPanel* panel : {linkedText, linkedButtons, linkedShow})
        if (panel)
            panel->Update();
}

// Works in two stages: first it waits for the item's details, then, if the item has an owner, for
// that owner's name. The page is shown when the last of these is there.
void CMainMenu::PollLinkedItemTask() {
    if (!g_NetInterface)
        return;
    if (detailsTask != 0) {
        const NetQueriedItem* item = TakeItemDetails(detailsTask, kPageLevelList);
        if (!item)
            return;
        // Must come before ShowLinkedItemChoice, which puts the item's own visibility into the
        // settings filled here.
        ReadUploadSettings(1);
        // An owner id of 0 has no name to wait for, so the page is shown at once. Otherwise
        // ownerWait keeps the second stage going over the next calls.
        ownerWait = item->details.ownerId;
        if (ownerWait == 0) {
            ShowLinkedItemChoice(item->details, nullptr);
            rootMenu->ShowPage(kLinkedItemPage);
        }
        return;
    }
    char name[256];
    // Asked again on each call until the name is available.
    if (ownerWait != 0 && g_NetInterface->GetPersonaName(ownerWait, name, sizeof name)) {
        ownerWait = 0;
        // The details are fetched again here, as no pointer to them is kept between calls.
        if (const NetQueriedItem* item = g_NetInterface->GetQueriedItemDetails())
            ShowLinkedItemChoice(item->details, name);
        rootMenu->ShowPage(kLinkedItemPage);
    }
}

// Marks the row of the present visibility and renames the rows, so that the cursor can find the
// selected one by name.
void CMainMenu::MarkVisibilityRows() {
    if (!visibilityRows)
        return;
    for (int32_t i = 0; i < visibilityRows->items->GetCount(); ++i) {
        CMenuItem* row = visibilityRows->items->Get<CMenuItem>(i);
        // The panel may hold rows with other actions, which are left as they are.
        if (row->desc.event.actionCode != 80)
            continue;
        const uint32_t value = row->desc.event.parameter;
        row->desc.selected = value == uploadEdit.visibility ? 1 : 0;
        // With visibility 2, row 2 becomes "ESV Default", row 0 "ESV First" and row 1 loses its
        // name. With visibility 0, row 0 is "ESV Default".
        std::snprintf(row->desc.name, kMenuNameLength, "%s",
                      row->desc.selected ? "ESV Default" : value == 0 ? "ESV First" : "");
        // The name of row 0 changes with the selection, so the way down is set from the name it
        // has just been given.
        if (value == 0)
            std::snprintf(visibilityRows->desc.focusTargets[2], kMenuNameLength, "%s", row->desc.name);
    }
}

// Ties the shared list of examples to one tag slot, so it must run with the right slot before a
// row is chosen.
void CMainMenu::MarkExampleTagRows(uint32_t slot) {
    if (!exampleTags || slot >= uint32_t(kTagSlots))
        return;
    const int32_t count = exampleTags->items->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        CMenuItem* row = exampleTags->items->Get<CMenuItem>(i);
        // Action 82 reads the slot from this word.
        row->desc.event.words[kEventSecondWord] = slot;
        row->desc.selected = std::strcmp(row->desc.text, uploadEdit.tags[slot]) == 0 ? 1 : 0;
        // The selected name goes before the other two, so the first or last row can also be "TAE
        // Default".
        std::snprintf(row->desc.name, kMenuNameLength, "%s",
                      row->desc.selected ? "TAE Default" : i == 0 ? "TAE First" : i == count - 1 ? "TAE Last" : "");
    }
    // The targets are copied from the rows' present names for that reason: down leads to the first
    // row and up to the last. An empty list has no rows to read.
    if (count > 0) {
        std::snprintf(exampleTags->desc.focusTargets[2], kMenuNameLength, "%s",
                      exampleTags->items->Get<CMenuItem>(0)->desc.name);
        std::snprintf(exampleTags->desc.focusTargets[0], kMenuNameLength, "%s",
                      exampleTags->items->Get<CMenuItem>(count - 1)->desc.name);
    }
}

// Enables the slots in order and sets where the cursor lands when it goes up from the multiplayer
// rows. With only "Arena" in slot 0, slots 0 and 1 are enabled, 2 and 3 are disabled, and up leads
// to "STA Tag1".
void CMainMenu::MarkTagSlotNames() {
    if (!tagRows)
        return;
    uint32_t lastEnabled = 0;
    for (int32_t i = 0; i < tagRows->items->GetCount(); ++i) {
        CMenuItem* row = tagRows->items->Get<CMenuItem>(i);
        // The input and its "#" row carry the same slot as their parameter, so both are enabled or
        // disabled together.
        const uint32_t slot = row->desc.event.parameter;
        // A slot is filled only after the one before it.
        row->desc.disabled = slot != 0 && slot < uint32_t(kTagSlots) && uploadEdit.tags[slot - 1][0] == 0 ? 1 : 0;
        // Only input rows count, because the target name below is the name of an input.
        if (row->desc.event.actionCode == 81 && !row->desc.disabled)
            lastEnabled = slot;
    }
    if (tagPlayers)
        std::snprintf(tagPlayers->desc.focusTargets[0], kMenuNameLength, "STA Tag%u", unsigned(lastEnabled));
}
