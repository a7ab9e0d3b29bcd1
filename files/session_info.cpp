#include "files/session_info.h"

#include <cstring>

#include "files/game_seams.h"

namespace {

SessionInfo g_SessionInfo = {};

}  // namespace

void StoreSessionInfo() {
    if (const uint8_t* lobby = GetGameSeams().GetCurrentLobbyBlock())
        std::memcpy(g_SessionInfo.bytes, lobby, kLobbyBlockSize);
}

SessionInfo* GetSessionInfo() { return &g_SessionInfo; }
