#pragma once
#include <cstdint>
#include <string>

// The local user of the store layer: a user id that is never 0 and a name,
// kept per profile under the XDG data folder ("kelto-store/profiles/NAME").
// The profile is "default" unless KELTO_STORE_PROFILE names another, so that
// several processes on one machine can be different users.

constexpr size_t kStoreNameLength = 32;  // names are at most 31 characters

struct StoreLocalProfile {
    std::string profileName;  // "default" or the value of KELTO_STORE_PROFILE
    std::string path;         // the profile's file
    uint64_t userId = 0;      // never 0 once loaded
    std::string name;         // printable ASCII, at most 31 characters
};

// The profile named by the environment; on first use it is made with a fresh
// random id and a name (the profile's name, or the login name for "default").
// False with a reason in error when the profile name is not usable (letters,
// digits, '-', '_' and '.' only, at most 64, not starting with '.'), or the
// file cannot be read, written or understood. A damaged file is never replaced.
bool StoreLoadLocalProfile(StoreLocalProfile& profile, std::string& error);

// The same for an explicit profile name.
bool StoreLoadLocalProfileNamed(const std::string& profileName, StoreLocalProfile& profile, std::string& error);

// The folder that holds the profiles.
std::string StoreProfileFolder();
