#include "platform/store/local_profile.h"

#include <sys/stat.h>

#include <random>
#include <sstream>
#include <vector>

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
    if (!OsCreateDirectories(keys) || chmod(keys.c_str(), 0700) != 0) {
        error = "The store key folder " + keys + " cannot be made private to its owner.";
        return false;
    }
    profile.keyPath = keys + "/" + profileName;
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
        result = OsReadUserFile(profile.keyPath, 4096, bytes);
    }
    if (result != OsReadResult::Ok) {
        error = "The store key " + profile.keyPath + " cannot be read (" + OsReadResultText(result) + ").";
        return false;
    }
    if (!ParseLobbySecretKey(std::string(bytes.begin(), bytes.end()), profile.secretKey)) {
        error = "The store key " + profile.keyPath + " is damaged; it is left as it is.";
        return false;
    }
    // The folder keeps others out already; the file says so too.
    chmod(profile.keyPath.c_str(), 0600);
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
