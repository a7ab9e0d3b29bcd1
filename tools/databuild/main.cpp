// Builds the game's data set:
//   databuild <data folder> <output .rcf> <work folder> [<sequence> <item id> <install folder>]
// and with the last three also packs that built-in sequence as the Workshop
// item of that id, written into the item's install folder, for the tests'
// store to install.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/files.h"
#include "tools/databuild/data_set.h"
#include "tools/databuild/level_files.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr, "usage: databuild <data folder> <output .rcf> <work folder> "
                             "[<sequence> <item id> <install folder>]\n");
        return 2;
    }
    uint64_t item = 0;
    if (argc == 7) {
        const char* end = argv[5] + std::strlen(argv[5]);
        const auto parsed = std::from_chars(argv[5], end, item);
        if (parsed.ec != std::errc() || parsed.ptr != end || item == 0) {
            std::fprintf(stderr, "databuild: the Workshop item id %s is no decimal number above 0\n", argv[5]);
            return 2;
        }
    }
    if (!BuildDataSet(argv[1], argv[2], argv[3]))
        return 1;
    if (argc == 4)
        return 0;
    return WriteWorkshopPackage(argv[4], item, argv[6], OsJoinPath(argv[1], "levels")) ? 0 : 1;
}
