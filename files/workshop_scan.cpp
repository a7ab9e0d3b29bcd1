/*
 * Finds the sequence that belongs to one installed Workshop item. It walks the item's install
 * folder, unpacks each acceptable container through the game's shared reader and keeps the first
 * sequence whose path and item id match. The mode filter and the checksum come after that search.
 * Each sequence is allocated here and either deleted here or handed to the caller.
 */
#include "files/workshop_scan.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/text.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "online/net_interface.h"
#include "online/workshop_records.h"
#include "platform/os/files.h"

namespace {

bool EndsWithContainerExtension(const std::string& name) {
    constexpr std::string_view kExtension = ".rcf";
    return name.size() > kExtension.size() &&
           name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// A sequence fits the game's mode: any in modding mode, else one whose kind
// differs from the multiplayer flag (single-player while not multiplayer).
bool FitsGameMode(const CLevelCollection& sequence) {
    const uint32_t modding = g_Game ? g_Game->userSequence : 0;
    const uint32_t multiplayer = g_Game ? g_Game->multiplayer : 0;
    // Both sides are reduced to true or false first, so any nonzero flag counts: single-player 1
    // with multiplayer 0 fits, 1 with 1 does not.
    return modding != 0 || (sequence.singleplayer != 0) != (multiplayer != 0);
}

}  // namespace

CLevelCollection* ScanWorkshopCollections(int32_t index, uint32_t filterByMode) {
    const NX_CPtrArray* installed = g_NetInterface ? g_NetInterface->GetInstalledItems() : nullptr;
    CContainer* reader = g_Game ? g_Game->container : nullptr;
    if (!installed || !reader || index < 0 || index >= installed->GetCount())
        return nullptr;
    const SubscribedItem* item = installed->Get<SubscribedItem>(index);
    // The length is bounded by the array, so a folder name that fills it without a terminator is
    // not read past its end.
    const std::string folder(item->installFolder, strnlen(item->installFolder, sizeof item->installFolder));
    if (folder.empty())
        return nullptr;
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder, entries);
    CLevelCollection* kept = nullptr;
    for (const OsFolderEntry& entry : entries) {
        // The name becomes a path below the folder again: it must stay one name.
        if (entry.kind != OsPathKind::File || !EndsWithContainerExtension(entry.name) || !IsAsciiOnly(entry.name) ||
            entry.name.size() >= kWorkshopContainerNameLimit || !IsSafePathName(entry.name))
            continue;
        const std::string container = ChildPath(folder, entry.name);
        auto* sequence = new CLevelCollection("");
        const std::string part = reader->ReadContainer(container, "Sequence.seq");
        const bool read = sequence->ReadSequenceFile(part, entry.name) != 0;
        // The path must match because the checksum is later read through GetCollectionFilePath,
        // which then names the container examined here.
        if (read && GetCollectionFilePath(sequence) == container && sequence->GetWorkshopItemId() == item->itemId) {
            kept = sequence;
            break;
        }
        delete sequence;
        // A rejected container's parts are removed before the next one is unpacked.
        reader->DeleteParts();
    }
    // The search is already over here, so a sequence of the wrong kind gives null; no later
    // container is tried in its place.
    if (kept && filterByMode && !FitsGameMode(*kept)) {
        delete kept;
        kept = nullptr;
    }
    if (kept)
        ReadFileLastWord(GetCollectionFilePath(kept), kept->contentChecksum);
    // The loop leaves by break for a kept sequence, so its parts are still there to be removed.
    reader->DeleteParts();
    return kept;
}
