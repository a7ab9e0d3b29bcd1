// The menu's sequence lists: what the browser shows in each mode, the check
// before a sequence is played, the browser's tiles and the favourites.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/text.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/game_colours.h"
#include "files/level_collection.h"
#include "files/workshop_copy.h"
#include "files/workshop_scan.h"
#include "game/game.h"
#include "game/play_level_request.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "platform/os/files.h"

namespace {

// Fills the list behind activeList, from the modding folder or from the built-in and the installed
// workshop sequences, and draws one page of it as tiles. RebuildSequenceList deletes the old
// entries first, so it remembers the selection by identity and file name and looks it up again;
// other pointers to deleted entries are stale afterwards. Built-in sequences are the exception:
// they belong to builtInList and are merely listed here. Favourites decide the order of the
// workshop sequences and mark their tiles, and CheckSelectedSequence must pass before
// StartChosenLevel requests a level.
constexpr size_t kSortNameLength = 31;
constexpr int32_t kResultSequenceChanged = 1;  // "Unable to create local level copy."


// Works byte by byte. The cast to unsigned char is required: tolower is undefined for a negative
// char, which a byte above 127 can be.
std::string Lowered(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cut before it is lowered, so names that agree in their first 31 bytes, whatever their case,
// count as equal in the sort.
std::string SortKey(const CLevelCollection* sequence) {
    return Lowered(sequence->GetDisplayName().substr(0, kSortNameLength));
}

// The sequence of the level asked for by name at start-up, lowered as the
// request is matched; empty without one.
std::string PlayLevelSequence() {
    PlayLevelRequest wanted;
    std::string error;
    return ReadPlayLevelRequest(wanted, error) > 0 ? Lowered(wanted.collectionName) : std::string();
}

// A modding folder entry that may be a sequence of the user's.
bool IsModdingSequenceName(const OsFolderEntry& entry) {
    return entry.kind == OsPathKind::Directory && IsAsciiOnly(entry.name) && entry.name.size() < kSequenceNameSize &&
           !IsBuiltInCollectionName(entry.name, 0) && entry.name != kMainMenuCollectionName && IsSafePathName(entry.name);
}

}  // namespace

// Without a game this and InMultiplayerMode are both false, and the menu acts as in single-player
// mode.
bool InModdingMode() { return g_Game && g_Game->userSequence; }
bool InMultiplayerMode() { return g_Game && g_Game->multiplayer; }

// The flag and activeList have to change together: RebuildSequenceList picks its source by the
// flag but adds the result to *activeList.
void CMainMenu::SetModdingMode(uint32_t flag) {
    if (g_Game)
        g_Game->userSequence = flag ? 1 : 0;
    activeList = flag ? &moddingList : &sequenceList;
}

// Built-in sequences are skipped because builtInList still holds them and the next rebuild lists
// the same objects again. A caller must drop its selection first, since the selected object may be
// deleted here.
void CMainMenu::ClearSequenceList() {
    for (int32_t i = 0; i < sequenceList.GetCount(); ++i) {
        CLevelCollection* sequence = sequenceList.Get<CLevelCollection>(i);
        if (!IsBuiltIn(sequence))
            delete sequence;
    }
    sequenceList.RemoveAll();
}

// Every entry was made for this list by the rebuild, so unlike in ClearSequenceList all of them
// are deleted.
void CMainMenu::ClearModdingList() {
    for (int32_t i = 0; i < moddingList.GetCount(); ++i)
        delete moddingList.Get<CLevelCollection>(i);
    moddingList.RemoveAll();
}

void CMainMenu::ClearWorkshopList() {
    for (int32_t i = 0; i < workshopList.GetCount(); ++i)
        delete workshopList.Get<CLevelCollection>(i);
    workshopList.RemoveAll();
}

// Compares addresses, so it finds just the very object in the list and not an equal sequence
// loaded anew. The index counts all entries, while SequencePageOf counts those of the right kind.
int32_t CMainMenu::IndexOfSequence(const CLevelCollection* sequence) const {
    if (!sequence)
        return -1;
    for (int32_t i = 0; i < activeList->GetCount(); ++i)
        if (activeList->GetAt(i) == sequence)
            return i;
    return -1;
}

// The match is exact, including case. An empty name finds nothing, which is what a rebuild without
// an earlier selection passes.
CLevelCollection* CMainMenu::FindSequenceByFileName(const std::string& fileName) const {
    if (fileName.empty())
        return nullptr;
    for (int32_t i = 0; i < activeList->GetCount(); ++i) {
        CLevelCollection* sequence = activeList->Get<CLevelCollection>(i);
        if (sequence->fileName == fileName)
            return sequence;
    }
    return nullptr;
}

// The keys are made once and moved along with the entries, instead of being built again at each
// comparison. After each outer pass the greatest remaining key stands at end, so the inner loop
// can stop one earlier.
void CMainMenu::SortSequencesByName(NX_CPtrArray& list) {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        keys.push_back(SortKey(list.Get<CLevelCollection>(i)));
    // Neighbours swap only when the first is greater: equal names keep their order.
    for (int32_t end = list.GetCount() - 1; end > 0; --end)
        for (int32_t i = 0; i < end; ++i)
            if (keys[size_t(i)] > keys[size_t(i) + 1]) {
                // Both swaps belong together: if the keys and the list got out of step, later
                // comparisons would judge the wrong entries.
                std::swap(keys[size_t(i)], keys[size_t(i) + 1]);
                list.Swap(i, i + 1);
            }
}

// Returns 1 when the sequence may be played. A sequence that is not from the workshop needs no
// check; a workshop one must still match its checksum and must be copied successfully. Both
// failures set the same pending result, while a missing selection returns 0 without one.
uint32_t CMainMenu::CheckSelectedSequence() {
    if (!selectedSequence)
        return 0;
    if (!selectedSequence->workshop)
        return 1;
    if (selectedSequence->contentChecksum != 0) {
        // The starting 0 makes a read that leaves word untouched count as a mismatch, because the
        // checksum is known not to be 0 here. The return value of the read is therefore not
        // needed.
        uint32_t word = 0;
        ReadCollectionFileWord(selectedSequence, word);
        if (word != selectedSequence->contentChecksum) {
            SetPendingResult(kResultSequenceChanged);
            return 0;
        }
    }
    if (CopyCollectionToWsl(selectedSequence))
        return 1;
    SetPendingResult(kResultSequenceChanged);
    return 0;
}

// Goes through sequenceList itself and not activeList, so it covers the workshop sequences in
// modding mode too.
void CMainMenu::ResubscribeWorkshopSequences() {
    if (!g_NetInterface)
        return;
    for (int32_t i = 0; i < sequenceList.GetCount(); ++i) {
        const CLevelCollection* sequence = sequenceList.Get<CLevelCollection>(i);
        if (sequence->workshop)
            g_NetInterface->RequestWorkshopSubscribe(sequence->GetWorkshopItemId());
    }
}

// kind, targetPage and action are given to each sequence tile, so the caller decides where a click
// leads. The panel is emptied first, and every path ends with at least one item in it.
void CMainMenu::FillSequenceTiles(uint32_t kind, uint32_t targetPage, int32_t action) {
    CMenuPanel* panel = sequenceGrid;
    if (!panel)
        return;
    panel->DeleteItems();
    const int32_t pageSize = gridColumns * gridRows;
    const int32_t selection = IndexOfSequence(selectedSequence);
    // The start of the selection's page: with 6 tiles a page and the selection at 7, 7 - 7 % 6 =
    // 6, so positions 6 to 11 are shown. A selection of -1 is caught by the next test and leads to
    // the text line at the end.
    const int32_t first = selection - selection % pageSize;
    if (selection >= 0 && first < activeList->GetCount()) {
        for (int32_t slot = 0; slot < pageSize; ++slot) {
            const int32_t position = first + slot;
            // A last page that is not full is filled up with dark empty lines, so the grid always
            // has the same number of cells. They are text lines, which the key handling does not
            // take for edge tiles.
            if (position >= activeList->GetCount()) {
                CMenuItem* blank = AddMenuItem(panel, "", kItemTextLine, 0, 0, 0, "");
                blank->desc.style = panel->desc.style;
                blank->desc.style.ownStyle = 1;
                DarkenColour(blank->desc.style.colour);
                continue;
            }
            CLevelCollection* sequence = activeList->Get<CLevelCollection>(position);
            std::string text = sequence->GetDisplayName();
            if (sequence->workshop && !InModdingMode() && IsFavourite(sequence->GetWorkshopItemId()))
                text = "*" + text + "*";
            // Just the selected tile gets a name, the one by which focus exits and cursor moves
            // look for it. The event carries the position in activeList, not the slot on the page.
            CMenuItem* tile = AddMenuItem(panel, text.c_str(), kind, targetPage, action, uint32_t(position),
                                          sequence == selectedSequence ? "Sequence Selection" : "");
            tile->desc.event.words[kEventSecondWord] = InModdingMode() ? 1 : 0;
            const int32_t column = slot % gridColumns;
            // Marks the tiles from which a sideways key turns the page. With 4 columns a row gets
            // -1, 0, 0, 1.
            tile->desc.event.words[kEventEdgeWord] =
                uint32_t(column == 0 ? -1 : column == gridColumns - 1 ? 1 : 0);
            tile->desc.style = panel->desc.style;
            tile->desc.style.ownStyle = 1;
        }
    }
    // Reached with an empty list or with a selection that is not in it. The line takes the name of
    // the selected tile, so a search for that name still finds an item.
    if (panel->items->GetCount() == 0) {
        CMenuItem* line = AddMenuItem(panel, InMultiplayerMode() ? "No level available." : "No sequence available.",
                                      kItemTextLine, 0, 0, 0, "Sequence Selection");
        line->desc.style = panel->desc.style;
        line->desc.style.ownStyle = 1;
    }
    panel->Update();
}

// The mode flag and activeList must already agree. Afterwards the selection is either an object of
// the fresh list or null, and pointers to the old modding or workshop entries are no longer valid.
void CMainMenu::RebuildSequenceList() {
    // 1. The selection is found again in the fresh lists by what it is.
    const std::string rememberedName = selectedSequence ? selectedSequence->fileName : std::string();
    // Copies are needed because the object is deleted with the old list. previous is kept for
    // comparing addresses and is not followed.
    const std::string rememberedIdentity = selectedSequence ? selectedSequence->identity : std::string();
    CLevelCollection* previous = selectedSequence;
    selectedSequence = nullptr;
    // 2.
    NX_CPtrArray first{8}, workshop{8}, last{8};
    if (InModdingMode()) {
        // 3.
        ClearModdingList();
        std::vector<OsFolderEntry> entries;
        const std::string folder = ModdingFolder();
        if (!folder.empty())
            OsListFolder(folder, entries);
        for (const OsFolderEntry& entry : entries) {
            if (!IsModdingSequenceName(entry))
                continue;
            // Until it is added to one of the lists the new object belongs to this loop, so a
            // sequence whose file cannot be read is deleted here and does not appear.
            auto* sequence = new CLevelCollection(entry.name);
            if (!sequence->ReadSequenceFile(SequenceFilePath(entry.name), entry.name)) {
                delete sequence;
                continue;
            }
            (sequence->identity.size() > 0 && sequence->identity[0] == '2' ? first : last).Add(sequence);
        }
        if (CContainer* reader = g_Game ? g_Game->container : nullptr)
            reader->DeleteParts();
    } else {
        // 4.
        ClearSequenceList();
        // A level asked for by name opens its sequence for the run, as
        // reaching the level would have, so that its end page and level list
        // find it; the saved progress is not changed.
        const std::string asked = PlayLevelSequence();
        for (int32_t i = 0; i < builtInList.GetCount(); ++i) {
            CLevelCollection* sequence = builtInList.Get<CLevelCollection>(i);
            // The index also picks the open flag, and its range is tested before the flag is read.
            // Without a game no built-in sequence is listed, as there is no progress to ask.
            const int32_t index = FindBuiltInCollection(sequence->GetDisplayName());
            if (index < 0 || index >= kBuiltInCollectionCount || !g_Game || !IsRightKind(sequence))
                continue;
            // Only the single-player sequences are opened by progress; the multiplayer one always shows.
            if (size_t(index) < kProgressOpenFlagCount && !g_Game->progressSettings.openSequences[index] &&
                Lowered(sequence->GetDisplayName()) != asked)
                continue;
            // The object itself is listed and not a copy, which is why ClearSequenceList must not
            // delete it.
            first.Add(sequence);
        }
        const NX_CPtrArray* installed = g_NetInterface ? g_NetInterface->GetInstalledItems() : nullptr;
        // A list of installed items exists just when there is a net interface, so the loop body
        // may use g_NetInterface without testing it again.
        for (int32_t i = 0; installed && i < installed->GetCount(); ++i) {
            // Peers would play the new version: a multiplayer item waits for its update.
            if (InMultiplayerMode() &&
                g_NetInterface->GetWorkshopItemState(installed->Get<SubscribedItem>(i)->itemId) == 1)
                continue;
            // An item for which the scan returns null is passed over. The others are new objects
            // that the list owns from here on.
            if (CLevelCollection* sequence = ScanWorkshopCollections(i, 1))
                workshop.Add(sequence);
        }
    }
    // 5.
    SortSequencesByName(workshop);
    // The list was emptied above. It is filled in the order first, workshop favourites, other
    // workshop sequences, last; in modding mode the workshop part is empty.
    NX_CPtrArray& visible = *activeList;
    for (int32_t i = 0; i < first.GetCount(); ++i)
        visible.Add(first.GetAt(i));
    // Pass 0 takes the favourites and pass 1 the others, each in the sorted order. From A, B, C, D
    // with B and D as favourites comes B, D, A, C.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < workshop.GetCount(); ++i) {
            const bool favourite = IsFavourite(workshop.Get<CLevelCollection>(i)->GetWorkshopItemId()) != 0;
            if (favourite == (pass == 0))
                visible.Add(workshop.GetAt(i));
        }
    for (int32_t i = 0; i < last.GetCount(); ++i)
        visible.Add(last.GetAt(i));
    // 6. Identities are compared whole, whatever their length.
    CLevelCollection* found = nullptr;
    // An empty identity is not searched for, or it would match the first sequence that has none
    // either. Such a selection is looked up by its file name instead.
    for (int32_t i = 0; i < visible.GetCount() && !found && !rememberedIdentity.empty(); ++i)
        if (visible.Get<CLevelCollection>(i)->identity == rememberedIdentity)
            found = visible.Get<CLevelCollection>(i);
    if (!found)
        found = FindSequenceByFileName(rememberedName);
    // A built-in sequence is the same object before and after a rebuild, so finding it again keeps
    // the level headers.
    if (found != previous && g_Game)
        g_Game->ClearLevelHeaders(0);
    // The multiplayer host's choice is refused for the wrong kind, else fitted to its level.
    if (found && InMultiplayerMode() && !IsRightKind(found))
        found = nullptr;
    selectedSequence = found;
    if (g_Game)
        g_Game->builtInSequence = found && IsBuiltIn(found) ? 1 : 0;
    // Comes after the selection is set, so the host page is brought up to date with the new choice
    // or with none.
    if (InMultiplayerMode()) {
        if (found)
            ApplyHostLevel(0);
        else
            UpdateHostPage(0);
    }
    // 7.
    if (selectedSequence && selectedSequence->completedLevels.GetCount() == 0)
        selectedSequence->LoadProgress(InModdingMode() ? 1 : 0, 0, nullptr);
    // 8.
    rescanSequences = 0;
}

// Outside modding mode the sequence's single-player flag must differ from the multiplayer mode:
// flag 1 fits when the mode is off (true != false), flag 0 when it is on. In modding mode any
// sequence fits. Null never does, so callers may pass an entry or the selection without testing
// it.
bool CMainMenu::IsRightKind(const CLevelCollection* sequence) const {
    return sequence && (InModdingMode() || (sequence->singleplayer != 0) != InMultiplayerMode());
}

void CMainMenu::ReadFavourites() { favourites.Read(FavoritesFilePath()); }
void CMainMenu::WriteFavourites() { favourites.Write(FavoritesFilePath()); }
uint32_t CMainMenu::IsFavourite(uint64_t id) const { return favourites.Contains(id) ? 1 : 0; }
// Add and Remove are given the file's path with each change; ToggleFavouriteSequence relies on
// that and makes no call to WriteFavourites.
void CMainMenu::AddFavourite(uint64_t id) { favourites.Add(id, FavoritesFilePath()); }
void CMainMenu::RemoveFavourite(uint64_t id) { favourites.Remove(id, FavoritesFilePath()); }
void CMainMenu::ClearFavourites() { favourites.Clear(); }
