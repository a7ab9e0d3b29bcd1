/*
 * Publishes a lobby record's settings to the store as text under fixed keys, with the member limit
 * also set through its own call.
 */
#include "online/lobby_info.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/store/store.h"

// strnlen bounds the read, so a field filled to all 256 bytes without a terminator gives 256
// characters and never runs into the next field.
std::string LobbyText(const char (&field)[256]) { return std::string(field, strnlen(field, sizeof field)); }

void WriteLobbySettings(IStore& store, uint64_t lobbyId, const LobbyInfo& settings) {
    store.SetLobbyData(lobbyId, "lobbyName", LobbyText(settings.lobbyName).c_str());
    store.SetLobbyData(lobbyId, "levelName", LobbyText(settings.levelName).c_str());
    store.SetLobbyData(lobbyId, "levelID", LobbyText(settings.levelId).c_str());
    store.SetLobbyData(lobbyId, "tag", LobbyText(settings.tag).c_str());
    store.SetLobbyMemberLimit(lobbyId, settings.memberLimit);
    // Sixteen bytes hold any int32_t: "-2147483648" needs 11 characters and the terminator.
    char number[16];
    const std::pair<const char*, int32_t> numbers[] = {
        {"maxPlayers", settings.memberLimit}, {"teamCount", settings.teamCount}, {"teamCustom", settings.teamCustom},
        {"limitTime", settings.timeLimit},    {"limitPoints", settings.pointLimit},
    };
    for (const auto& [key, value] : numbers) {
        std::snprintf(number, sizeof number, "%d", value);
        store.SetLobbyData(lobbyId, key, number);
    }
    if (settings.isPrivate == 0)
        store.SetLobbyData(lobbyId, "type", "public");
    else if (settings.isPrivate == 1)
        store.SetLobbyData(lobbyId, "type", "private");
}
