#include "platform/store/local/user_registry.h"

#include <ctime>
#include <sstream>
#include <vector>

#include "platform/os/user_file.h"

namespace {

// Version 1 had no days: its users count as seen on the day it is read.
constexpr char kRegistryHeadOne[] = "kelto-users 1";
constexpr char kRegistryHead[] = "kelto-users 2";

// Whole decimal digits of at most 20 characters; false for anything else or an overflow.
bool ParseNumber(const std::string& text, uint64_t& number) {
    if (text.empty() || text.size() > 20)
        return false;
    number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t next = number * 10 + uint64_t(c - '0');
        if (next / 10 != number)
            return false;
        number = next;
    }
    return true;
}

template <typename Entries>
bool ParseRegistry(const std::vector<uint8_t>& bytes, int64_t today, Entries& keys) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!std::getline(in, line) || (line != kRegistryHead && line != kRegistryHeadOne))
        return false;
    const bool withDays = line == kRegistryHead;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const size_t second = withDays && space != std::string::npos ? line.find(' ', space + 1) : line.size();
        if (space == std::string::npos || second == std::string::npos)
            return false;
        uint64_t user = 0;
        uint64_t day = uint64_t(today);
        typename Entries::mapped_type entry;
        if (!ParseNumber(line.substr(0, space), user) || user == 0 ||
            !LobbyUnhex(line.substr(space + 1, second - space - 1), entry.key.data(), entry.key.size()) ||
            (withDays && (!ParseNumber(line.substr(second + 1), day) || day > uint64_t(today) + 1)))
            return false;
        entry.seen = int64_t(day);
        if (keys.size() >= UserRegistry::kMaxUsers || !keys.emplace(user, entry).second)
            return false;
    }
    return true;
}

}  // namespace

int64_t UserRegistry::Today() { return int64_t(std::time(nullptr) / 86400); }

size_t UserRegistry::Expire(int64_t today) {
    const size_t before = keys.size();
    std::erase_if(keys, [today](const auto& entry) { return today - entry.second.seen > kExpiryDays; });
    changed = changed || keys.size() != before;
    return before - keys.size();
}

void UserRegistry::Load(const std::string& file, const KeepAside& keepAside, int64_t today) {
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
    if (result == OsReadResult::Ok && ParseRegistry(bytes, today, keys)) {
        const size_t expired = Expire(today);
        log("user registry: " + std::to_string(keys.size()) + " users read from " + path + ", " +
            std::to_string(expired) + " not seen for " + std::to_string(kExpiryDays) + " days forgotten");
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
    return found == keys.end() ? nullptr : &found->second.key;
}

bool UserRegistry::Register(uint64_t user, const LobbyPublicKey& key, int64_t today) {
    if (keys.size() >= kMaxUsers && Expire(today) > 0)
        log("user registry: ids not seen for " + std::to_string(kExpiryDays) + " days forgotten, " +
            std::to_string(keys.size()) + " users");
    if (keys.size() >= kMaxUsers)
        return false;
    keys[user] = {key, today};
    changed = true;
    return true;
}

void UserRegistry::Seen(uint64_t user, int64_t today) {
    auto found = keys.find(user);
    if (found == keys.end() || found->second.seen == today)
        return;
    found->second.seen = today;
    changed = true;
}

bool UserRegistry::Save() {
    if (!changed || path.empty() || !writable)
        return true;
    std::string text = std::string(kRegistryHead) + "\n";
    text.reserve(keys.size() * 97 + text.size());
    for (const auto& [user, entry] : keys)
        text += std::to_string(user) + " " + LobbyHex(entry.key.data(), entry.key.size()) + " " +
                std::to_string(entry.seen) + "\n";
    std::string why;
    if (OsSaveFile(path, text.data(), text.size(), &why) == OsSaveResult::Failed) {
        log("user registry " + path + " not saved: " + why);
        return false;
    }
    changed = false;
    return true;
}
