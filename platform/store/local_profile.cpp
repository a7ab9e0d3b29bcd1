#include "platform/store/local_profile.h"

#include <sys/stat.h>

#include <random>
#include <sstream>
#include <vector>

#include "platform/os/file_aside.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/os/user_file.h"

namespace {

// A profile is two short lines.
constexpr size_t kProfileMaxBytes = 4096;

bool IsUsableProfileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Printable ASCII only, cut to the store's name length.
std::string CleanName(const std::string& text) {
    std::string name;
    for (char c : text) {
        if (c >= 32 && c < 127)
            name += c;
        if (name.size() == kStoreNameLength - 1)
            break;
    }
    return name;
}

uint64_t FreshUserId() {
    std::random_device device;
    uint64_t id = 0;
    while (id == 0)
        id = (uint64_t(device()) << 32) | uint64_t(device());
    return id;
}

bool ParseProfile(const std::vector<uint8_t>& bytes, uint64_t& userId, std::string& name, std::string& service) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    bool haveId = false, haveName = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("id ", 0) == 0) {
            const std::string digits = line.substr(3);
            if (digits.empty() || digits.size() > 20)
                return false;
            uint64_t value = 0;
            for (char c : digits) {
                if (c < '0' || c > '9')
                    return false;
                const uint64_t next = value * 10 + uint64_t(c - '0');
                if (next / 10 != value)
                    return false;  // more than 64 bits
                value = next;
            }
            userId = value;
            haveId = true;
        } else if (line.rfind("service ", 0) == 0) {
            service = line.substr(8, 260);
        } else if (line.rfind("name ", 0) == 0) {
            name = CleanName(line.substr(5));
            haveName = true;
        }
    }
    return haveId && userId != 0 && haveName && !name.empty();
}

// The secret key of a profile: read, or made when the profile has none yet
// (a profile from before keys existed gets its key here too).
bool LoadOrMakeKey(const std::string& folder, const std::string& profileName, StoreLocalProfile& profile,
                   std::string& error) {
    // A profile name never starts with a dot, so no profile takes this name.
    const std::string keys = folder + "/.keys";
    // A key others may read, or reached through a link, is nobody's own: refused
    // and said so, never repaired in silence nor a link's target changed. The
    // game still starts, without the lobby service, as with a damaged key.
    const auto refuse = [&](const std::string& what) {
        profile.keyUnusable = true;
        profile.secretKey = LobbySecretKey{};
        profile.notice = what + " Until then the game runs without the lobby service.";
        return true;
    };
    profile.keyPath = keys + "/" + profileName;
    struct stat info {};
    if (lstat(keys.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode) || (info.st_mode & 077) != 0)
            return refuse("The store key folder " + keys +
                          (S_ISDIR(info.st_mode) ? " may be read by others: make it private to its owner (chmod 700)."
                                                 : " is not a folder (a link?): remove it."));
    } else if (!OsCreateDirectories(keys) || chmod(keys.c_str(), 0700) != 0) {
        error = "The store key folder " + keys + " cannot be made private to its owner.";
        return false;
    }
    if (lstat(profile.keyPath.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || (info.st_mode & 077) != 0))
        return refuse("The store key " + profile.keyPath +
                      (S_ISREG(info.st_mode) ? " may be read by others: make it private to its owner (chmod 600)."
                                             : " is not a file (a link?): remove it."));
    std::vector<uint8_t> bytes;
    OsReadResult result = OsReadUserFile(profile.keyPath, 4096, bytes);
    if (result == OsReadResult::Missing) {
        LobbyKeyPair pair;
        if (!MakeLobbyKeyPair(pair)) {
            error = "No key can be made for the store profile: the system's random source does not answer.";
            return false;
        }
        const std::string text = LobbySecretKeyText(pair.secretKey);
        std::string why;
        // Of two processes making it at once the first wins, and both read the one that won.
        if (OsSaveFile(profile.keyPath, text.data(), text.size(), &why, OsSaveMode::CreateOnly) ==
            OsSaveResult::Failed) {
            error = "The store key " + profile.keyPath + " cannot be written (" + why + ").";
            return false;
        }
        // The folder keeps others out already; the file says so too.
        chmod(profile.keyPath.c_str(), 0600);
        result = OsReadUserFile(profile.keyPath, 4096, bytes);
    }
    std::string why;
    if (result != OsReadResult::Ok)
        why = std::string("it cannot be read: ") + OsReadResultText(result);
    else if (!ParseLobbySecretKey(std::string(bytes.begin(), bytes.end()), profile.secretKey))
        why = "it is damaged";
    if (!why.empty()) {
        // The lobby service knows this id by its key: a new one would be
        // refused, so the player's own is left for him to put back.
        profile.keyUnusable = true;
        profile.secretKey = LobbySecretKey{};
        profile.notice = "The store key " + profile.keyPath + " cannot be used (" + why +
                         "). It is left as it is: the lobby service would refuse a new key for this player. Put "
                         "the key back from a copy to play online; until then the game runs without the lobby "
                         "service.";
        return true;
    }
    return true;
}

std::string DefaultName(const std::string& profileName) {
    if (profileName != "default")
        return CleanName(profileName);
    const std::string login = CleanName(OsGetEnv("USER"));
    return login.empty() ? std::string("Player") : login;
}

}  // namespace

std::string StoreProfileFolder() {
    const std::string data = OsLocalAppDataFolder();
    return data.empty() ? std::string() : data + "/kelto-store/profiles";
}

bool StoreLoadLocalProfile(StoreLocalProfile& profile, std::string& error) {
    const std::string chosen = OsGetEnv("KELTO_STORE_PROFILE");
    return StoreLoadLocalProfileNamed(chosen.empty() ? std::string("default") : chosen, profile, error);
}

bool StoreLoadLocalProfileNamed(const std::string& profileName, StoreLocalProfile& profile, std::string& error) {
    if (!IsUsableProfileName(profileName)) {
        error = "The store profile name \"" + profileName +
                "\" is not usable: use letters, digits, '-', '_' and '.' (at most 64, not starting with '.').";
        return false;
    }
    profile.profileName = profileName;
    const std::string folder = StoreProfileFolder();
    if (folder.empty()) {
        error = "There is no folder for the store profile: neither XDG_DATA_HOME nor HOME names one.";
        return false;
    }
    profile.path = folder + "/" + profileName;

    std::vector<uint8_t> bytes;
    OsReadResult result = OsReadUserFile(profile.path, kProfileMaxBytes, bytes);
    // What stands in the profile's place and is no profile (a dangling link
    // reads as missing) is kept aside, and the profile is made anew.
    const bool present = OsGetPathKind(profile.path) != OsPathKind::Missing;
    const bool damaged = (result == OsReadResult::Ok &&
                          !ParseProfile(bytes, profile.userId, profile.name, profile.service)) ||
                         result == OsReadResult::NotRegular || result == OsReadResult::TooLarge ||
                         (result == OsReadResult::Missing && present);
    if (damaged) {
        std::string aside;
        if (!OsKeepFileAside(profile.path, aside)) {
            error = "The store profile " + profile.path + " is damaged and cannot be moved aside; move or delete it.";
            return false;
        }
        profile.notice = "The store profile " + profile.path + " was damaged; it was kept as " + aside +
                         " and a new profile was made. Put it back from a copy to play as the old player.";
        profile.userId = 0;
        profile.name.clear();
        profile.service.clear();
        result = OsReadResult::Missing;
    }
    if (result == OsReadResult::Missing) {
        if (!OsCreateDirectories(folder)) {
            error = "The store profile folder " + folder + " cannot be created.";
            return false;
        }
        std::ostringstream text;
        text << "id " << FreshUserId() << "\nname " << DefaultName(profileName) << "\n";
        const std::string content = text.str();
        // Of two processes making the same profile at once the first wins,
        // and both read the file that won.
        std::string why;
        if (OsSaveFile(profile.path, content.data(), content.size(), &why, OsSaveMode::CreateOnly) ==
            OsSaveResult::Failed) {
            error = "The store profile " + profile.path + " cannot be written (" + why + ").";
            return false;
        }
        result = OsReadUserFile(profile.path, kProfileMaxBytes, bytes);
    }
    if (result != OsReadResult::Ok) {
        error = "The store profile " + profile.path + " cannot be read (" + OsReadResultText(result) + ").";
        return false;
    }
    if (!ParseProfile(bytes, profile.userId, profile.name, profile.service)) {
        error = "The store profile " + profile.path +
                " is damaged (it needs a line \"id N\" with N not 0 and a line \"name TEXT\").";
        return false;
    }
    return LoadOrMakeKey(folder, profileName, profile, error);
}
