// Reads arbitrary bytes as "helptexts.bin" and saves the flags again: counts
// above 35 and below 0 are clamped, a damaged file is kept aside, and what is
// saved reads back as the same flags.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "menus/help_texts.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

const std::string& Folder() {
    static const FuzzFolder folder("help_texts_fuzz");
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/helptexts.bin";
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    HelpTextFlags flags;
    bool damaged = ReadHelpTextFlags(path, flags);
    if (flags.off > 1)
        std::abort();
    for (uint8_t seen : flags.seen)
        if (seen > 1)
            std::abort();
    if (!WriteHelpTextFlags(path, flags, damaged) || damaged)
        std::abort();
    bool cut = size < kHelpTextsHeadBytes || size > kHelpTextsFileBytes || std::memcmp(data, "\1\0\0\0", 4) != 0;
    if (!cut) {
        // Shorter than the flags its count announces (clamped to 0..35).
        int32_t count = 0;
        std::memcpy(&count, data + 8, 4);
        cut = size < kHelpTextsHeadBytes + size_t(std::clamp(count, 0, int32_t(kHelpTopics)));
    }
    if (std::filesystem::exists(path + ".bad") != cut)
        std::abort();

    HelpTextFlags again;
    if (ReadHelpTextFlags(path, again) || again.off != flags.off ||
        std::memcmp(again.seen, flags.seen, sizeof flags.seen) != 0)
        std::abort();
    return 0;
}
