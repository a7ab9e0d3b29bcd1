/*
 * Keeps one process-wide copy of the lobby block, overwritten whole by each store and handed out
 * as a writable pointer.
 */
#include "files/session_info.h"

#include <cstring>

#include "online/net_interface.h"

namespace {

SessionInfo g_SessionInfo = {};

}  // namespace

void StoreSessionInfo() {
    if (g_NetInterface && g_NetInterface->GetLobbyState() != kLobbyNone)
        std::memcpy(g_SessionInfo.bytes, g_NetInterface->GetLobbyInfo(), kLobbyBlockSize);
}

SessionInfo* GetSessionInfo() { return &g_SessionInfo; }
