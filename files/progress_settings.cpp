#include "files/progress_settings.h"

#include <cstring>
#include <string>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

// Copies that MoveProgressAside looks for before it gives up.
constexpr uint32_t kMaxAsideCopies = 100000;

std::string ProgressPath() { return UserFilePath("progress.bin"); }

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void AppendWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

// The file's version when its checksum holds and it is long enough for the
// version word, the block of that version and the checksum; 0 otherwise.
uint32_t CheckedVersion(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8 || CCrc32::Compute(bytes.data(), bytes.size() - 4) != WordAt(bytes, bytes.size() - 4))
        return 0;
    const uint32_t version = WordAt(bytes, 0);
    const uint32_t blockSize = ProgressSettingsSize(version);
    return blockSize > 0 && bytes.size() >= 8 + size_t(blockSize) ? version : 0;
}

}  // namespace

uint32_t ProgressSettingsSize(uint32_t version) {
    switch (version) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4:
    case 5: return 50;
    case 6: return 51;
    default: return 0;
    }
}

void WriteProgressSettingsBlock(const ProgressSettings& settings, std::vector<uint8_t>& out) {
    AppendWord(out, kProgressVersion);
    out.insert(out.end(), settings.openSequences, settings.openSequences + kProgressOpenFlagCount);
    out.insert(out.end(), settings.scriptFlags, settings.scriptFlags + kProgressScriptFlagCount);
}

uint32_t LoadProgressSettings(ProgressSettings* settings, uint32_t* reset) {
    if (!settings)
        return 0;
    std::memset(settings, 0, sizeof *settings);
    if (reset)
        *reset = 0;

    std::vector<uint8_t> bytes;
    const OsReadResult read = OsReadUserFile(ProgressPath(), kProgressMaxFileBytes, bytes);
    if (read == OsReadResult::Ok) {
        const uint32_t version = CheckedVersion(bytes);
        if (version == 1) {
            settings->version = 1;
            settings->openSequences[0] = bytes[4] != 0 ? 1 : 0;
            return 1;
        }
        if (version != 0) {
            // Older blocks fill the parts from their first byte; the rest stays 0.
            const size_t partA = version == 2 ? 1 : kProgressOpenFlagCount;
            const size_t partB = ProgressSettingsSize(version) - partA;
            settings->version = version;
            std::memcpy(settings->openSequences, bytes.data() + 4, partA);
            std::memcpy(settings->scriptFlags, bytes.data() + 4 + partA, partB);
            return 1;
        }
    }
    // A damaged or unreadable file is kept for the user before the defaults
    // replace it; one that cannot be moved is never written over.
    if (read != OsReadResult::Missing && !MoveProgressAside())
        return 0;
    std::memset(settings, 0, sizeof *settings);
    settings->openSequences[0] = 1;
    const uint32_t written = RewriteProgressSettings(*settings);
    settings->version = kProgressVersion;
    if (reset)
        *reset = 1;
    return written;
}

uint32_t RewriteProgressSettings(const ProgressSettings& settings) {
    std::vector<uint8_t> old;
    std::vector<uint8_t> out;
    WriteProgressSettingsBlock(settings, out);
    // The sequences' records between the old block and the old checksum stay;
    // the old checksum is not tested here.
    if (OsReadUserFile(ProgressPath(), kProgressMaxFileBytes, old) == OsReadResult::Ok && old.size() >= 4) {
        const uint32_t blockSize = ProgressSettingsSize(WordAt(old, 0));
        const size_t recordsStart = 4 + size_t(blockSize);
        if (blockSize > 0 && old.size() >= recordsStart + 4)
            out.insert(out.end(), old.begin() + ptrdiff_t(recordsStart), old.end() - 4);
    }
    AppendWord(out, CCrc32::Compute(out.data(), out.size()));
    return SaveUserFile(ProgressPath(), out.data(), out.size()) ? 1 : 0;
}

bool MoveProgressAside() {
    const std::string path = ProgressPath();
    const std::string stem = path.substr(0, path.size() - 4);
    for (uint32_t n = 2; n < kMaxAsideCopies; n++) {
        const std::string aside = stem + std::to_string(n) + ".bin";
        if (OsFileExists(aside) || OsDirectoryExists(aside))
            continue;
        if (!OsMoveFile(path, aside)) {
            LogMessage("progress.bin is damaged or unreadable and could not be kept aside; it is left as it is");
            return false;
        }
        LogMessagef("progress.bin is damaged or unreadable; kept as %s", aside.c_str());
        return true;
    }
    return false;
}
