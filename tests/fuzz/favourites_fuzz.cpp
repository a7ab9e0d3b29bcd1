// Reads arbitrary bytes as "favorites.bin", then adds and removes an id: the
// list never holds an id twice, and what is written reads back as the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "menus/favourites.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

// The folder is made on the first call and kept until the process exits, so every input works
// under the same path.
const std::string& Folder() {
    static const FuzzFolder folder("favourites_fuzz");
    return folder.path;
}

void CheckUnique(const CFavourites& list) {
    for (int32_t i = 0; i < list.Count(); ++i)
        for (int32_t j = i + 1; j < list.Count(); ++j)
            if (list.At(i) == list.At(j))
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/favorites.bin";
    // Emptied for each input, so nothing saved for an earlier one can affect this run.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // Read opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    CFavourites list;
    list.Read(path);
    CheckUnique(list);
    // Inputs under eight bytes leave the rest of the id zero.
    uint64_t id = 0;
    std::memcpy(&id, data, size < 8 ? size : 8);
    const int32_t before = list.Count();
    const bool had = list.Contains(id);
    list.Add(id, path);
    CheckUnique(list);
    // The count grows by one only for a new id with room left; a duplicate or a full list leaves
    // it unchanged.
    if (list.Count() != before + (had || before >= kMaxFavourites ? 0 : 1))
        std::abort();
    // Flipping the lowest bit names a neighbouring id, 6 for 7, never the one just added.
    list.Remove(id ^ 1, path);
    CheckUnique(list);

    CFavourites again;
    again.Read(path);
    // Equal counts are settled first, so the loop below can index both lists alike and compare
    // their order too.
    if (!list.Damaged() && (again.Count() != list.Count() || again.Damaged()))
        std::abort();
    for (int32_t i = 0; !list.Damaged() && i < list.Count(); ++i)
        if (again.At(i) != list.At(i))
            std::abort();
    return 0;
}
