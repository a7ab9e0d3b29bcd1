#pragma once
#include <cstdint>
#include <string>

// The script name of player start n ("playerSpawn1" for 0); the other label
// functions come with their own change.
inline std::string FormatPlayerSpawnName(int32_t n) {
    return "playerSpawn" + std::to_string(int64_t(n) + 1);
}
