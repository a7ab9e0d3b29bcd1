#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class IStore;

// One member of a lobby as the online object mirrors it.
struct LobbyMember {
    uint64_t userId;     // 0 for an empty record
    char name[256];      // ASCII ('*' for every other character)
    uint8_t ready;       // 1 when the member data "ready" does not begin with '0'
    uint8_t reserved[3]; // 0: the record is hashed whole, so it has no loose padding
    int32_t stallCount;  // frames this member was charged as late in the running game
};
static_assert(sizeof(LobbyMember) == 272);

constexpr int32_t kLobbyMemberCount = 16;
constexpr int32_t kLobbySlotCount = 16;

// A lobby as the online object mirrors it; all zero means no lobby. The first
// kLobbyHeaderBytes are the lobby's settings, the rest its members and slots;
// each part has its own change flag.
struct LobbyInfo {
    uint64_t lobbyId;
    char lobbyName[256];   // "lobbyName"
    char levelName[256];   // "levelName"
    char levelId[256];     // "levelID"
    char tag[256];         // "tag"
    int32_t memberLimit;   // the store's member limit; written also as "maxPlayers"
    int32_t teamCount;     // "teamCount"
    int32_t teamCustom;    // "teamCustom"
    int32_t timeLimit;     // "limitTime"
    int32_t pointLimit;    // "limitPoints"
    int32_t isPrivate;     // "type": 0 "public", 1 "private"
    LobbyMember members[kLobbyMemberCount];
    int32_t memberCount;
    int32_t ownerIndex;    // index of the owner among the members; -1 not found
    int32_t localIndex;    // index of the local user among the members; -2 not found
    int32_t reserved;      // 0
    uint64_t slots[kLobbySlotCount];  // user id per player slot; 0 empty ("slot%d")
};
static_assert(sizeof(LobbyInfo) == 5552);

constexpr size_t kLobbyHeaderBytes = 1056;
constexpr size_t kLobbyMemberPartOffset = kLobbyHeaderBytes;
constexpr size_t kLobbyMemberPartBytes = sizeof(LobbyInfo) - kLobbyHeaderBytes;
static_assert(kLobbyMemberPartBytes == 4496);

// Writes a lobby's settings as lobby data, in the order every writer uses:
// "lobbyName", "levelName", "levelID", "tag", the member limit, "maxPlayers",
// "teamCount", "teamCustom", "limitTime", "limitPoints" and "type" (only for
// a private flag of 0 or 1). "state" is not written.
void WriteLobbySettings(IStore& store, uint64_t lobbyId, const LobbyInfo& settings);

// A text field of a lobby record up to its terminator or its end.
std::string LobbyText(const char (&field)[256]);
