#pragma once
#include <cstdint>
#include <string>

#include "platform/store/local/lobby_credentials.h"

// The local user of the store layer: a user id that is never 0 and a name,
// kept per profile under the XDG data folder ("kelto-store/profiles/NAME").
// The profile is "default" unless KELTO_STORE_PROFILE names another, so that
// several processes on one machine can be different users.
// Beside it, under "kelto-store/profiles/.keys/" (a folder only its owner may
// enter), the profile's secret signing key, made at the profile's first use.
// A line "service HOST:PORT" names a lobby service on another machine.

constexpr size_t kStoreNameLength = 32;  // names are at most 31 characters

struct StoreLocalProfile {
    std::string profileName;  // "default" or the value of KELTO_STORE_PROFILE
    std::string path;         // the profile's file
    uint64_t userId = 0;      // never 0 once loaded
    std::string name;         // printable ASCII, at most 31 characters
    std::string keyPath;      // the secret key's file
    LobbySecretKey secretKey{};
    std::string service;      // HOST:PORT of the profile's line "service"; "" none
    // The key file cannot be used: it is left as it is (a new key would be
    // refused for this id) and the store runs without the lobby service.
    bool keyUnusable = false;
    // What the player must be told of a damaged profile or key, naming the
    // file and what to do; "" nothing.
    std::string notice;
};

// The profile named by the environment; on first use it is made with a fresh
// random id and a name (the profile's name, or the login name for "default").
// False with a reason in error when the profile name is not usable (letters,
// digits, '-', '_' and '.' only, at most 64, not starting with '.'), or the
// file cannot be read or written. A damaged profile is kept aside
// ("NAME.bad") and made anew; a damaged key is never replaced: keyUnusable
// is set. Either way notice says so.
bool StoreLoadLocalProfile(StoreLocalProfile& profile, std::string& error);

// The same for an explicit profile name.
bool StoreLoadLocalProfileNamed(const std::string& profileName, StoreLocalProfile& profile, std::string& error);

// The folder that holds the profiles.
std::string StoreProfileFolder();
