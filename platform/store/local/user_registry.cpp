#include "platform/store/local/user_registry.h"

#include <sstream>
#include <vector>

#include "platform/os/user_file.h"

namespace {

constexpr char kRegistryHead[] = "kelto-users 1";

bool ParseRegistry(const std::vector<uint8_t>& bytes, std::map<uint64_t, LobbyPublicKey>& keys) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!std::getline(in, line) || line != kRegistryHead)
        return false;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == 0 || space == std::string::npos || space > 20)
            return false;
        uint64_t user = 0;
        for (size_t i = 0; i < space; ++i) {
            const char c = line[i];
            if (c < '0' || c > '9')
                return false;
            const uint64_t next = user * 10 + uint64_t(c - '0');
            if (next / 10 != user)
                return false;
            user = next;
        }
        LobbyPublicKey key{};
        if (user == 0 || !LobbyUnhex(line.substr(space + 1), key.data(), key.size()) ||
            keys.size() >= UserRegistry::kMaxUsers || !keys.emplace(user, key).second)
            return false;
    }
    return true;
}

}  // namespace

void UserRegistry::Load(const std::string& file, const KeepAside& keepAside) {
    path = file;
    keys.clear();
    changed = false;
    writable = true;
    if (path.empty())
        return;
    std::vector<uint8_t> bytes;
    const OsReadResult result = OsReadUserFile(path, kMaxFileBytes, bytes);
    if (result == OsReadResult::Missing)
        return;
    if (result == OsReadResult::Ok && ParseRegistry(bytes, keys)) {
        log("user registry: " + std::to_string(keys.size()) + " users read from " + path);
        return;
    }
    keys.clear();
    const std::string reason = result == OsReadResult::Ok ? std::string("damaged") : OsReadResultText(result);
    if (keepAside && keepAside(path, reason)) {
        log("user registry " + path + " is " + reason + ": kept aside, starting with no users");
    } else {
        // Writing over it would lose every key it holds.
        writable = false;
        log("user registry " + path + " is " + reason +
            " and could not be kept aside: left as it is, new users are not saved");
    }
}

const LobbyPublicKey* UserRegistry::Find(uint64_t user) const {
    auto found = keys.find(user);
    return found == keys.end() ? nullptr : &found->second;
}

bool UserRegistry::Register(uint64_t user, const LobbyPublicKey& key) {
    if (keys.size() >= kMaxUsers)
        return false;
    keys[user] = key;
    changed = true;
    return true;
}

bool UserRegistry::Save() {
    if (!changed || path.empty() || !writable)
        return true;
    std::string text = std::string(kRegistryHead) + "\n";
    text.reserve(keys.size() * 86 + text.size());
    for (const auto& [user, key] : keys)
        text += std::to_string(user) + " " + LobbyHex(key.data(), key.size()) + "\n";
    std::string why;
    if (OsSaveFile(path, text.data(), text.size(), &why) == OsSaveResult::Failed) {
        log("user registry " + path + " not saved: " + why);
        return false;
    }
    changed = false;
    return true;
}
