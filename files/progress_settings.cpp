/*
 * Reads, checks and rewrites a small checksummed file that holds settings in front of a record
 * area kept as plain bytes. ReadProgressFile classifies the file, and loading and rewriting act on
 * that kind: a valid file gives up its data, a newer one is left alone, a damaged one is renamed
 * before anything is written in its place. Writes rebuild the whole file, so a caller that wants
 * to keep the records must take them out first and pass them back in. No state is held between
 * calls; the file is read again when it is needed.
 */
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

// Puts the word together low byte first, whatever the byte order of the machine. There is no
// bounds check: the caller must know that at + 4 does not pass the end.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void AppendSettingsWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

}  // namespace

// Version 6 is 2 + 49 = 51 bytes, versions 4 and 5 are 2 + 48 = 50. ReadProgressFile takes a size
// of 0 as an unknown version, so version 0 ends up as Damaged.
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

// settings.version is ignored: a block loaded from a version 4 file goes out as version 6.
void WriteProgressSettingsBlock(const ProgressSettings& settings, std::vector<uint8_t>& out) {
    AppendSettingsWord(out, kProgressVersion);
    out.insert(out.end(), settings.openSequences, settings.openSequences + kProgressOpenFlagCount);
    out.insert(out.end(), settings.scriptFlags, settings.scriptFlags + kProgressScriptFlagCount);
}

ProgressFile ReadProgressFile() {
    ProgressFile file;
    const OsReadResult read = OsReadUserFile(ProgressPath(), kProgressMaxFileBytes, file.bytes);
    if (read == OsReadResult::Missing)
        return file;
    // Set ahead of the checks, so that the early return below, and a known version with too few
    // bytes, report Damaged.
    file.kind = ProgressFileKind::Damaged;
    const std::vector<uint8_t>& bytes = file.bytes;
    // Shorter than a version word and a checksum, nothing can hold.
    if (read != OsReadResult::Ok || bytes.size() < 8 ||
        CCrc32::Compute(bytes.data(), bytes.size() - 4) != WordAt(bytes, bytes.size() - 4))
        return file;
    // Used only now that the checksum holds; otherwise a flipped bit in this word could pass for a
    // newer file.
    file.version = WordAt(bytes, 0);
    const uint32_t blockSize = ProgressSettingsSize(file.version);
    if (file.version > kProgressVersion) {
        file.kind = ProgressFileKind::Newer;
    } else if (blockSize > 0 && bytes.size() >= 8 + size_t(blockSize)) {
        file.kind = ProgressFileKind::Valid;
        // For version 6 the records start at 4 + 51 = 55; a file of 59 bytes also ends them at 55,
        // which is an empty record area.
        file.recordsStart = 4 + size_t(blockSize);
        file.recordsEnd = bytes.size() - 4;
    }
    return file;
}

ProgressSettings DefaultProgressSettings() {
    ProgressSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.version = kProgressVersion;
    settings.openSequences[0] = 1;
    return settings;
}

uint32_t LoadProgressSettings(ProgressSettings* settings, uint32_t* reset) {
    if (!settings)
        return 0;
    std::memset(settings, 0, sizeof *settings);
    if (reset)
        *reset = 0;

    const ProgressFile file = ReadProgressFile();
    if (file.kind == ProgressFileKind::Valid) {
        const uint8_t* block = file.bytes.data() + 4;
        // Keeps the file's own version, such as 4, whereas the defaults carry 6.
        settings->version = file.version;
        if (file.version == 1) {
            // A nonzero byte becomes 1 here; the blocks of later versions are copied byte for
            // byte.
            settings->openSequences[0] = block[0] != 0 ? 1 : 0;
            return 1;
        }
        // Older blocks fill the parts from their first byte; the rest stays 0.
        const size_t partA = file.version == 2 ? 1 : kProgressOpenFlagCount;
        // Version 2 splits as 1 + 1, version 3 as 2 + 1, versions 4 and 5 as 2 + 48 and version 6
        // as 2 + 49, so neither copy runs past its array.
        const size_t partB = ProgressSettingsSize(file.version) - partA;
        std::memcpy(settings->openSequences, block, partA);
        std::memcpy(settings->scriptFlags, block + partA, partB);
        return 1;
    }
    if (file.kind == ProgressFileKind::Newer) {
        LogMessagef("progress.bin is of a newer version (%u); it is left as it is, the defaults serve and progress "
                    "is not saved",
                    file.version);
        *settings = DefaultProgressSettings();
        return 1;
    }
    // A damaged or unreadable file is kept for the user before the defaults
    // replace it; one that cannot be moved is never written over.
    *settings = DefaultProgressSettings();
    // The move has to come before the write below, which goes to the same path. A missing file has
    // nothing to move.
    if (file.kind == ProgressFileKind::Damaged && !MoveProgressAside())
        return 0;
    if (reset)
        *reset = 1;
    const uint32_t written = WriteProgressFile(*settings, {});
    // The player's progress was lost to the defaults: the answer says so, so
    // that he is told, whether or not the fresh file could be written.
    return file.kind == ProgressFileKind::Damaged ? 0 : written;
}

uint32_t RewriteProgressSettings(const ProgressSettings& settings) {
    std::vector<uint8_t> records;
    // Taken before the write, which replaces the file these records are in.
    if (!TakeProgressRecordsForWrite(records))
        return 0;
    return WriteProgressFile(settings, records);
}

bool TakeProgressRecordsForWrite(std::vector<uint8_t>& records) {
    records.clear();
    ProgressFile file = ReadProgressFile();
    switch (file.kind) {
    case ProgressFileKind::Missing: return true;
    case ProgressFileKind::Valid:
        // Copied without being parsed; the old checksum stays out because WriteProgressFile
        // computes a new one.
        records.assign(file.bytes.begin() + ptrdiff_t(file.recordsStart),
                       file.bytes.begin() + ptrdiff_t(file.recordsEnd));
        return true;
    case ProgressFileKind::Newer:
        LogMessagef("progress.bin is of a newer version (%u); it is left as it is and progress is not saved",
                    file.version);
        return false;
    case ProgressFileKind::Damaged:
        // Never re-checksummed: the damaged bytes stay for the user to see.
        return MoveProgressAside();
    }
    return false;
}

uint32_t WriteProgressFile(const ProgressSettings& settings, std::span<const uint8_t> records) {
    // The process that holds the profile writes its progress; this one was told.
    if (!MaySaveProfileFiles())
        return 0;
    std::vector<uint8_t> out;
    // Version word, version 6 block, records and checksum: the exact final size.
    out.reserve(4 + 51 + records.size() + 4);
    WriteProgressSettingsBlock(settings, out);
    out.insert(out.end(), records.begin(), records.end());
    // The checksum is computed over out before its own four bytes are appended.
    AppendSettingsWord(out, CCrc32::Compute(out.data(), out.size()));
    return SaveUserFile(ProgressPath(), out.data(), out.size()) ? 1 : 0;
}

bool MoveProgressAside() {
    const std::string path = ProgressPath();
    // Drops the four characters of ".bin", so the first name tried is progress2.bin.
    const std::string stem = path.substr(0, path.size() - 4);
    for (uint32_t n = 2; n < kMaxAsideCopies; n++) {
        const std::string aside = stem + std::to_string(n) + ".bin";
        if (OsFileExists(aside) || OsDirectoryExists(aside))
            continue;
        // A failed move ends the search; the next number is not tried.
        if (!OsMoveFile(path, aside)) {
            LogMessage("progress.bin is damaged or unreadable and could not be kept aside; it is left as it is");
            return false;
        }
        LogMessagef("progress.bin is damaged or unreadable; kept as %s", aside.c_str());
        return true;
    }
    // Reached when the numbers 2 to 99999 are all taken.
    return false;
}
