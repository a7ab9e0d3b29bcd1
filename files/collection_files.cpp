/*
 * Answers questions about a collection's files by first sorting it into built-in, Workshop or
 * local, since each kind is kept in a different place. GetCollectionFilePath builds the Workshop
 * container path that both the presence check and the checksum read start from, and its empty
 * string passes through them as "not there". Entries extracted from a container are temporary, so
 * the functions that extract them delete them before returning. No state is kept between calls:
 * g_NetInterface and g_Game are looked up when needed, and either may be null.
 */
#include "files/collection_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/container.h"
#include "engine/core/little_endian.h"
#include "engine/core/resource_container.h"
#include "engine/core/text.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "online/net_interface.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

constexpr const char* kContainerExtension = ".rcf";

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    // Equal sizes are settled first, so that b[i] below stays in range.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters are folded; a byte of 128 or more, such as part of a UTF-8 character,
        // must match exactly. The unsigned char values also keep a negative char away from
        // toupper.
        if (x != y && !(x < 128 && y < 128 && std::toupper(x) == std::toupper(y)))
            return false;
    }
    return true;
}

// The install folder of an installed Workshop item; "" when none.
std::string InstallFolderOf(uint64_t itemId) {
    const NX_CPtrArray* installed = g_NetInterface ? g_NetInterface->GetInstalledItems() : nullptr;
    if (!installed)
        return std::string();
    for (int32_t i = 0; i < installed->GetCount(); ++i) {
        const SubscribedItem* item = installed->Get<SubscribedItem>(i);
        // strnlen stops at the end of the field, so a folder name that fills it without a
        // terminator is not read past.
        if (item->itemId == itemId)
            return std::string(item->installFolder, strnlen(item->installFolder, sizeof item->installFolder));
    }
    return std::string();
}

}  // namespace

namespace {
constexpr size_t kLeaderboardNameBytes = 256;  // the online layer's board names, terminator included
}  // namespace

int32_t FindBuiltInCollection(const std::string& name) {
    // Letter case counts here: "basics" gives 3, although IsBuiltInCollectionName accepts it. The
    // 3 is one past the last name, so test the result before using it as an index.
    for (int32_t i = 0; i < kBuiltInCollectionCount; ++i)
        if (name == kBuiltInCollectionNames[i])
            return i;
    return kBuiltInCollectionCount;
}

uint32_t IsBuiltInCollectionName(const std::string& name, uint32_t withExtension) {
    for (const char* builtIn : kBuiltInCollectionNames)
        if (EqualIgnoringCase(name, withExtension ? builtIn + std::string(kContainerExtension) : builtIn))
            return 1;
    return 0;
}

std::string GetCollectionFilePath(const CLevelCollection* collection) {
    if (!collection || !collection->workshop)
        return std::string();
    const uint64_t itemId = collection->GetWorkshopItemId();
    const std::string file = ToWide(collection->fileName) + kContainerExtension;
    // The file name comes from the collection, so it is checked before being joined to a folder.
    if (itemId == 0 || !IsSafePathName(file))
        return std::string();
    // An empty folder would put the container at the file system's root.
    const std::string folder = InstallFolderOf(itemId);
    return folder.empty() ? std::string() : ChildPath(folder, file);
}

uint32_t CollectionHasSequence(const CLevelCollection* collection) {
    if (!collection)
        return 0;
    // Tested before workshop, so a collection with both flags set counts as built-in.
    if (collection->builtIn)
        return 1;
    if (!collection->workshop)
        return ModItemExists(collection->fileName);
    const std::string container = GetCollectionFilePath(collection);
    CContainer* reader = g_Game ? g_Game->container : nullptr;
    if (container.empty() || !reader)
        return 0;
    // The reader leaves an empty part when the entry is missing or the
    // container fails its checksum: only a part with bytes holds the file.
    const std::string part = reader->ReadContainer(container, "Sequence.seq");
    // Kind and size must be asked before DeleteParts removes the extracted part.
    const uint32_t present = OsGetPathKind(part) == OsPathKind::File && OsFileSize(part) > 0 ? 1 : 0;
    reader->DeleteParts();
    return present;
}

std::string FormatWorkshopEntryName(const CLevelCollection* collection, const char* levelName) {
    if (!collection || !levelName || !*levelName)
        return std::string();
    // A longer name is cut by snprintf to 255 bytes and still ends with a zero.
    char text[kLeaderboardNameBytes];
    if (collection->builtIn)
        std::snprintf(text, sizeof text, "%s - %s", collection->GetDisplayName().c_str(), levelName);
    else if (collection->workshop)
        std::snprintf(text, sizeof text, "%llu - %s", static_cast<unsigned long long>(collection->GetWorkshopItemId()),
                      levelName);
    else
        return std::string();
    return text;
}

uint32_t ReadFileLastWord(const std::string& path, uint32_t& word) {
    word = 0;
    // Only a regular file: opening a FIFO would wait for a writer.
    if (path.empty() || !OsFileExists(path))
        return 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    uint8_t bytes[4];
    // Seeking to 4 bytes before the end fails on a shorter file, which then answers 0. For a
    // 10-byte file, bytes 6 to 9 are read.
    const bool read = std::fseek(file, -4, SEEK_END) == 0 && std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    std::fclose(file);
    if (!read)
        return 0;
    // The lowest byte comes first: 78 56 34 12 in the file gives 0x12345678.
    word = ReadLittleU32(bytes);
    return 4;
}

uint32_t ReadBuiltInCollectionWord(const std::string& name, uint32_t& word) {
    word = 0;
    std::string path;
    const bool found = ExtractResourceFile(("LevelCollections\\" + name + ".rcf").c_str(), &path);
    const uint32_t read = found ? ReadFileLastWord(path, word) : 0;
    // Depends on the path and not on found, so a file named by a failed extraction is deleted too.
    if (!path.empty())
        DeleteExtractedFile(&path);
    return read;
}

uint32_t ReadCollectionFileWord(const CLevelCollection* collection, uint32_t& word) {
    return ReadFileLastWord(GetCollectionFilePath(collection), word);
}

uint32_t ReadLevelHeaderFile(const std::string& path, LevelHeader* header) {
    if (path.empty() || !header)
        return 0;
    std::vector<uint8_t> bytes;
    // On this and the earlier return, header keeps what the caller had in it.
    if (OsReadUserFile(path, kMaxLevelFileBytes, bytes) != OsReadResult::Ok)
        return 0;
    ByteReader reader(bytes);
    ReadLevelHeader(reader, *header);
    return 1;
}
