#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/store/local/lobby_credentials.h"

// The service's memory of who owns which user id: user id -> public key and
// the day it was last seen, kept in a file that outlives the service, so that
// an id taken once stays its owner's while he plays. The first log-on of an id
// registers its key; an id not seen for kExpiryDays is forgotten.
class UserRegistry {
public:
    using LogSink = std::function<void(const std::string&)>;
    // Moves a damaged file out of the way; false when it could not.
    using KeepAside = std::function<bool(const std::string& path, const std::string& reason)>;

    // Past this, new ids are refused rather than the file grown without end.
    static constexpr size_t kMaxUsers = 65536;
    // "kelto-users 2\n" and a line of at most 20 + 1 + 64 + 1 + 10 + 1 bytes per user.
    static constexpr size_t kMaxFileBytes = 16 + kMaxUsers * 97;
    static constexpr int64_t kExpiryDays = 180;

    explicit UserRegistry(LogSink log) : log(std::move(log)) {}

    // Reads path ("" keeps the registry in memory only). A damaged file is
    // kept aside and the registry starts empty; one that cannot be kept aside
    // is never written over.
    // today: days since 1970 (Today()); ids last seen kExpiryDays before it are forgotten.
    void Load(const std::string& path, const KeepAside& keepAside, int64_t today = Today());

    // Null when the user never registered.
    const LobbyPublicKey* Find(uint64_t user) const;
    // False when the registry is full, even after forgetting the ids expired by today.
    bool Register(uint64_t user, const LobbyPublicKey& key, int64_t today = Today());
    // The user logged on today.
    void Seen(uint64_t user, int64_t today = Today());
    static int64_t Today();
    size_t Count() const { return keys.size(); }

    // Writes the registry if it changed since the last save; false (logged) on failure.
    bool Save();
    bool Changed() const { return changed; }

private:
    LogSink log;
    std::string path;
    bool writable = true;
    bool changed = false;
    struct Entry {
        LobbyPublicKey key{};
        int64_t seen = 0;  // days since 1970
    };
    size_t Expire(int64_t today);
    std::map<uint64_t, Entry> keys;
};
