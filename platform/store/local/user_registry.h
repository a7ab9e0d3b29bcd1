#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/store/local/lobby_credentials.h"

// The service's memory of who owns which user id: user id -> public key, kept
// in a file that outlives the service, so that an id taken once stays its
// owner's. The first log-on of an id registers its key.
class UserRegistry {
public:
    using LogSink = std::function<void(const std::string&)>;
    // Moves a damaged file out of the way; false when it could not.
    using KeepAside = std::function<bool(const std::string& path, const std::string& reason)>;

    // Past this, new ids are refused rather than the file grown without end.
    static constexpr size_t kMaxUsers = 65536;
    // "kelto-users 1\n" and a line of at most 20 + 1 + 64 + 1 bytes per user.
    static constexpr size_t kMaxFileBytes = 16 + kMaxUsers * 86;

    explicit UserRegistry(LogSink log) : log(std::move(log)) {}

    // Reads path ("" keeps the registry in memory only). A damaged file is
    // kept aside and the registry starts empty; one that cannot be kept aside
    // is never written over.
    void Load(const std::string& path, const KeepAside& keepAside);

    // Null when the user never registered.
    const LobbyPublicKey* Find(uint64_t user) const;
    // False when the registry is full.
    bool Register(uint64_t user, const LobbyPublicKey& key);
    size_t Count() const { return keys.size(); }

    // Writes the registry if it changed since the last save; false (logged) on failure.
    bool Save();
    bool Changed() const { return changed; }

private:
    LogSink log;
    std::string path;
    bool writable = true;
    bool changed = false;
    std::map<uint64_t, LobbyPublicKey> keys;
};
