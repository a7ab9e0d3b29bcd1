/*
 * Keeps a private copy of a Workshop sequence's container and checks later that it is still the
 * one copied. CopyCollectionToWsl replaces the folder's content and fills g_WslCopyRecord;
 * VerifyWslCopy finds the container again and compares it with that record. Verification can
 * therefore succeed only after a successful copy in the same run, and DeleteWslFolder ends that by
 * clearing the valid flag.
 */
#include "files/workshop_copy.h"

#include <vector>

#include "engine/core/container.h"
#include "engine/core/text.h"
#include "files/collection_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "platform/os/files.h"

WslCopyRecord g_WslCopyRecord = {};

namespace {

bool IsContainerName(const std::string& name) {
    constexpr std::string_view kExtension = ".rcf";
    // The name must be longer than the extension, so ".rcf" alone is refused; the comparison is
    // case-sensitive.
    return name.size() > kExtension.size() && name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

}  // namespace

uint32_t CopyCollectionToWsl(const CLevelCollection* collection) {
    // Cleared before the checks, so that a copy that fails leaves no earlier record valid.
    g_WslCopyRecord = {};
    if (!collection || !collection->workshop || !CollectionHasSequence(collection))
        return 0;
    const std::string source = GetCollectionFilePath(collection);
    const std::string file = ToWide(collection->fileName) + ".rcf";
    const std::string folder = WslFolder(1);
    // Tested before the deletion below, so a refused file name leaves the folder's content as it
    // was.
    if (folder.empty() || !IsSafePathName(file))
        return 0;
    // The loader takes the first container it finds here, so an older copy
    // of another sequence must not stay beside the new one.
    DeleteFolderTree(folder, 0);
    // The checksum is read from the copy: the installed container may be
    // updated at any moment, and the record describes what was copied.
    const std::string copy = ChildPath(folder, file);
    uint32_t checksum = 0;
    if (!CopyUserFile(source, copy) || !ReadFileLastWord(copy, checksum))
        return 0;
    g_WslCopyRecord = {1, checksum, collection->GetWorkshopItemId()};
    return 1;
}

std::string FindWslCollection() {
    const std::string folder = WslFolder(1);
    if (folder.empty())
        return std::string();
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder, entries);
    for (const OsFolderEntry& entry : entries)
        if (entry.kind == OsPathKind::File && IsContainerName(entry.name) && IsAsciiOnly(entry.name))
            return ChildPath(folder, entry.name);
    return std::string();
}

uint32_t VerifyWslCopy(std::string* containerPath) {
    if (!g_WslCopyRecord.valid)
        return 0;
    const std::string container = FindWslCollection();
    uint32_t checksum = 0;
    // The last word is compared before the container is unpacked, so a changed file is turned down
    // early.
    if (container.empty() || !ReadFileLastWord(container, checksum) || checksum != g_WslCopyRecord.checksum)
        return 0;
    CContainer* reader = g_Game ? g_Game->container : nullptr;
    if (!reader)
        return 0;
    CLevelCollection sequence("");
    const std::string part = reader->ReadContainer(container, "Sequence.seq");
    const bool matches =
        sequence.ReadSequenceFile(part, "") && sequence.GetWorkshopItemId() == g_WslCopyRecord.itemId;
    // The parts go on a match and on a mismatch alike, but only after the sequence has been read
    // from one of them.
    reader->DeleteParts();
    if (!matches)
        return 0;
    if (containerPath)
        *containerPath = container;
    return 1;
}

uint32_t DeleteWslFolder() {
    // Cleared first, so the copy no longer verifies even when the deletion below fails.
    g_WslCopyRecord.valid = 0;
    const std::string folder = WslFolder(0);
    if (!DeleteFolderTree(folder, 1))
        return 0;
    return OsRemoveDirectory(folder) ? 1u : 0u;
}
