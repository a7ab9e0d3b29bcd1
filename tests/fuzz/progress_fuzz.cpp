// Arbitrary bytes as "progress.bin" (half of the inputs with a checksum that
// holds appended), read and written by a small sequence: no access outside
// the bytes, names within their limit, and a saved file that holds its
// checksum and gives the same completed list back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "files/level_collection.h"
#include "files/progress_settings.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_folder.h"
#include "platform/os/user_file.h"

namespace {

std::vector<std::string> Completed(const CLevelCollection& collection) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < collection.completedLevels.GetCount(); i++) {
        const SequenceName* name = collection.completedLevels.Get<SequenceName>(i);
        if (strnlen(name->text, sizeof name->text) >= kSequenceNameSize || name->text[0] == '\0')
            __builtin_trap();
        names.push_back(name->text);
    }
    return names;
}

void MakeSequence(CLevelCollection& collection) {
    collection.identity = "2Basics";
    collection.builtIn = 1;
    for (const char* level : {"Lesson 1", "Lesson 2", "0123456789"})
        collection.AddLevel(level, -1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("kelto-progress-fuzz");
    static const bool placed = (SetEngineFolders(folder.path, folder.path), true);
    (void)placed;
    for (const OsFoundFile& found : OsFindFiles(UserFilePath("progress*.bin")))
        OsDeleteTree(UserFilePath(found.name));

    std::vector<uint8_t> bytes(data, data + size);
    if (size > 0 && (data[0] & 1)) {
        const uint32_t crc = CCrc32::Compute(bytes.data(), bytes.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(crc >> shift));
    }
    OsWriteFile(UserFilePath("progress.bin"), bytes.data(), bytes.size());

    ProgressSettings settings;
    uint32_t reset = 0;
    LoadProgressSettings(&settings, &reset);
    CLevelCollection collection("Basics");
    MakeSequence(collection);
    collection.LoadProgress(0, 0, nullptr);
    const std::vector<std::string> loaded = Completed(collection);
    if (!collection.SaveProgress())
        return 0;  // a newer version's file is never written over

    std::vector<uint8_t> saved;
    if (!OsReadFile(UserFilePath("progress.bin"), saved) || saved.size() < 8)
        __builtin_trap();
    const size_t body = saved.size() - 4;
    const uint32_t stored = uint32_t(saved[body]) | uint32_t(saved[body + 1]) << 8 |
                            uint32_t(saved[body + 2]) << 16 | uint32_t(saved[body + 3]) << 24;
    if (CCrc32::Compute(saved.data(), body) != stored || saved[0] != kProgressVersion)
        __builtin_trap();
    CLevelCollection again("Basics");
    MakeSequence(again);
    if (!again.LoadProgress(0, 0, nullptr) || Completed(again) != loaded)
        __builtin_trap();
    return 0;
}
