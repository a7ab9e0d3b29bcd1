// Arbitrary bytes as a mod item's "WorkshopItem.txt", through the real path:
// its first line is read, and packing the sequence takes the item id from it
// into "Sequence.seq", which reads back with that identity; a line that is
// no id, or too long, packs nothing and leaves no file.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr const char* kItem = "Item";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("kelto-workshop-item-fuzz");
    static const bool placed = [] {
        SetEngineFolders(folder.path, folder.path);
        OsCreateDirectories(ModItemFolder(kItem));
        return true;
    }();
    (void)placed;
    OsDeleteFile(SequenceFilePath(kItem));
    OsWriteFile(WorkshopIdFilePath(kItem), data, size);

    CLevelCollection collection(kItem);
    collection.AddLevel("Level", -1, 0);
    char line[kWorkshopIdBufferSize];
    std::memset(line, 0x55, sizeof line);
    const size_t length = collection.ReadWorkshopIdFile(line, sizeof line);
    if (length > size)
        __builtin_trap();
    const bool fits = length < sizeof line;
    // The line may hold NUL bytes (no digits, so no id); it never holds its end.
    if (fits && (line[length] != '\0' || std::memchr(line, '\n', length) || std::memchr(line, '\r', length)))
        __builtin_trap();
    if (!fits)
        for (char c : line)
            if (c != '\0')
                __builtin_trap();

    const uint64_t id = fits ? ParseWorkshopItemId(line, length) : 0;
    const int32_t result = collection.WriteSequenceFile("", 1);
    if ((result == kResultSuccess) != (id != 0))
        __builtin_trap();
    if (result != kResultSuccess) {
        if (OsFileExists(SequenceFilePath(kItem)))
            __builtin_trap();
        return 0;
    }
    CLevelCollection back(kItem);
    if (!back.ReadSequenceFile(SequenceFilePath(kItem), kItem) || back.identity != "1" + std::string(line, length) ||
        back.GetLevelCount() != 1)
        __builtin_trap();
    return 0;
}
