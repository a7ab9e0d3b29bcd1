/*
 * Puts saves of the player's files through the platform's save calls and turns their results into
 * log lines and a plain true or false. It also decides which process may write the profile:
 * ClaimProfileFolder takes the lock or records a refusal, and MaySaveProfileFiles reports that
 * record. The save functions do not consult it themselves, so code that writes profile files has
 * to ask first.
 */
#include "engine/core/user_files.h"

#include <cstdio>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_aside.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/os/user_file.h"

namespace {

constexpr const char* kProfileLockName = "profile.lock";
constexpr size_t kMaxOwnerBytes = 32;

struct ProfileClaim {
    OsFileLock lock;
    bool refused = false;  // another process held the lock
};

// A function-local static, built at first use and kept until the process exits, so the lock does
// not end with the call that took it.
ProfileClaim& Claim() {
    static ProfileClaim claim;
    return claim;
}

// The error text has two meanings: with Failed it is the reason, with any other result it is a
// warning and the answer is still true.
bool ReportSave(const std::string& path, OsSaveResult result, const std::string& error) {
    if (result == OsSaveResult::Failed) {
        LogMessagef("Could not save %s: %s", path.c_str(), error.c_str());
        return false;
    }
    // Written, but the folder could not be synced: the save stands, the risk is told.
    if (!error.empty())
        LogMessagef("Saved %s, but %s", path.c_str(), error.c_str());
    return true;
}

}  // namespace

bool SaveUserFile(const std::string& path, const void* bytes, size_t size) {
    std::string error;
    const OsSaveResult result = OsSaveFile(path, bytes, size, &error);
    return ReportSave(path, result, error);
}

bool SaveUserFileFrom(const std::string& path, const std::string& sourcePath) {
    FILE* source = std::fopen(sourcePath.c_str(), "rb");
    if (!source) {
        LogMessagef("Could not save %s: %s cannot be read", path.c_str(), sourcePath.c_str());
        return false;
    }
    std::string error;
    const OsSaveResult result = OsSaveStream(
        path,
        [source](uint8_t* into, size_t room, std::string& reason) -> int64_t {
            // A read that breaks off part way still hands over the bytes it got. The stream's
            // error flag stays set, so the call that gets nothing reports the failure instead of a
            // normal end.
            const size_t got = std::fread(into, 1, room, source);
            if (got == 0 && std::ferror(source)) {
                reason = "the work file could not be read";
                return -1;
            }
            return int64_t(got);
        },
        &error);
    // Closed only now, because the callback reads from it during the save.
    std::fclose(source);
    return ReportSave(path, result, error);
}

bool KeepFileAside(const std::string& path, const std::string& reason) {
    std::string aside;
    if (OsKeepFileAside(path, aside)) {
        LogMessagef("%s is %s; kept as %s", path.c_str(), reason.c_str(), aside.c_str());
        return true;
    }
    LogMessagef("%s is %s and could not be kept aside; it is left as it is", path.c_str(), reason.c_str());
    return false;
}

// May be called again: a held lock answers at once, and after a refusal the lock is tried anew,
// which clears the refusal if it succeeds.
bool ClaimProfileFolder(int* owner) {
    ProfileClaim& claim = Claim();
    if (owner)
        *owner = -1;
    if (claim.lock.IsHeld())
        return true;
    const std::string path = UserFilePath(kProfileLockName);
    // Without a user folder there is no file to lock, so the claim is granted.
    if (UserFolder().empty() || path.empty())
        return true;
    if (claim.lock.Lock(path, 0)) {
        claim.refused = false;
        // Written in place: the lock belongs to this very file.
        const std::string text = std::to_string(OsProcessId()) + "\n";
        OsWriteFile(path, text.data(), text.size());
        return true;
    }
    claim.refused = true;
    std::vector<uint8_t> bytes;
    int holder = -1;
    if (OsReadUserFile(path, kMaxOwnerBytes, bytes) == OsReadResult::Ok) {
        holder = 0;
        for (const uint8_t c : bytes) {
            if (c == '\n')
                break;
            // The limit is tested before the multiply: at most 99999999 * 10 + 9 = 999999999
            // results, which fits an int. Any other character before the line feed makes the
            // holder unknown.
            if (c < '0' || c > '9' || holder > 99999999) {
                holder = -1;
                break;
            }
            holder = holder * 10 + (c - '0');
        }
    }
    if (owner)
        *owner = holder;
    LogMessagef("The profile %s is in use by process %d: this process saves no progress, options or controls",
                UserFolder().c_str(), holder);
    return false;
}

// Also true before ClaimProfileFolder has run, so the claim has to be made before the first save
// that depends on it.
bool MaySaveProfileFiles() { return !Claim().refused; }
