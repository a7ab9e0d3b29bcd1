/*
 * Keeps one user's achievements as bits of a 32-bit mask and merges them into a small text file.
 * Set and Store both go through Load, which reads the file on first use after Open; once that
 * succeeds, Set touches memory alone. Store compares the mask with the bits last known to be in
 * the file and, when some are new, takes the lock, reads the file again, merges and rewrites it.
 * Open has to come first, since Load refuses without a folder and a nonzero user.
 */
#include "platform/store/local/local_achievements.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/file_aside.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "platform/store/local/magic_lines.h"

namespace {

constexpr const char* kAchievementMagic = "kelto-achievements 1";

std::string AchievementName(int32_t index) {
    char name[8];
    std::snprintf(name, sizeof name, "Achv%02d", int(index));
    return name;
}

// The file's bits: one known name a line, after the magic line.
bool ParseAchievementFile(const std::vector<uint8_t>& bytes, uint32_t& bits, std::string& problem) {
    bits = 0;
    std::vector<std::string> lines;
    if (!ReadMagicLines(bytes, kAchievementMagic, "not an achievement file", lines, problem))
        return false;
    for (const std::string& line : lines) {
        const int32_t index = LocalAchievementIndex(line.c_str());
        if (index < 0) {
            problem = "an unknown achievement";
            return false;
        }
        // A repeated name sets the same bit again, so duplicates are harmless.
        bits |= 1u << index;
    }
    return true;
}

}  // namespace

// Takes exactly "Achv" and two digits: "Achv07" gives 7, while "Achv30" gives -1 for being past
// the table. The length test comes first so that name[4] and name[5] exist.
int32_t LocalAchievementIndex(const char* name) {
    if (!name || std::strlen(name) != 6 || std::strncmp(name, "Achv", 4) != 0)
        return -1;
    if (name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9')
        return -1;
    const int32_t index = (name[4] - '0') * 10 + (name[5] - '0');
    return index < kLocalAchievementCount ? index : -1;
}

void LocalAchievements::Open(const std::string& achievementFolder, uint64_t user) {
    // Without this, loaded would stay true and the former user's bits would be written to the new
    // user's file.
    Close();
    folder = achievementFolder;
    userId = user;
}

void LocalAchievements::Close() {
    loaded = false;
    set = stored = 0;
}

std::string LocalAchievements::FilePath() const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.achievements", (unsigned long long)userId);
    return folder + "/" + name;
}

LocalAchievements::Read LocalAchievements::ReadFile(uint32_t& bits) {
    bits = 0;
    const std::string path = FilePath();
    std::vector<uint8_t> bytes;
    const OsReadResult read = OsReadUserFile(path, kLocalAchievementFileBytes, bytes);
    if (read == OsReadResult::Missing)
        return Read::Missing;
    std::string problem = OsReadResultText(read);
    if (read == OsReadResult::Ok && ParseAchievementFile(bytes, bits, problem))
        return Read::Ok;
    bits = 0;  // nothing of a damaged file counts
    std::string aside;
    // A failed read tells nothing about the contents, so that file stays where it is and the user
    // is blocked instead.
    if (read != OsReadResult::Failed && OsKeepFileAside(path, aside)) {
        notes.Add("store: the achievements " + path + " are damaged (" + problem + "); kept as " + aside);
        return Read::Missing;
    }
    notes.Add("store: the achievements " + path + " are " + problem + " and could not be kept aside");
    return Read::Blocked;
}

// A blocked read leaves loaded false, so the next Set or Store tries the file again.
bool LocalAchievements::Load() {
    if (loaded)
        return true;
    if (folder.empty() || userId == 0)
        return false;
    uint32_t bits = 0;
    if (ReadFile(bits) == Read::Blocked)
        return false;
    set |= bits;
    stored = bits;
    loaded = true;
    return true;
}

bool LocalAchievements::Set(const char* name) {
    const int32_t index = LocalAchievementIndex(name);
    if (index < 0 || !Load())
        return false;
    set |= 1u << index;
    return true;
}

bool LocalAchievements::Store() {
    if (!Load())
        return false;
    // With set 0b101 and stored 0b001, bit 2 is still owed; with nothing owed, neither lock nor
    // file is touched.
    if ((set & ~stored) == 0)
        return true;
    OsCreateDirectories(folder);
    OsFileLock lock;
    std::string error;
    if (!lock.Lock(folder + "/achievements.lock", kLocalAchievementLockWaitMs, &error)) {
        notes.Add("store: " + error);
        return false;
    }
    // Another process of the same user may have stored some meanwhile.
    uint32_t bits = 0;
    if (ReadFile(bits) == Read::Blocked)
        return false;
    set |= bits;
    std::string text = std::string(kAchievementMagic) + "\n";
    for (int32_t i = 0; i < kLocalAchievementCount; ++i)
        if ((set >> i) & 1)
            text += AchievementName(i) + "\n";
    if (OsSaveFile(FilePath(), text.data(), text.size(), &error) == OsSaveResult::Failed) {
        // The caller tries again every so often: one line until a write succeeds.
        if (!failing)
            notes.Add("store: the achievements could not be saved: " + error);
        failing = true;
        return false;
    }
    failing = false;
    // Updated only after a successful save, so bits of a failed one stay owed to the next Store.
    stored = set;
    return true;
}
