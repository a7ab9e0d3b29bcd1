#include "online/net_interface.h"

#include <cstdio>
#include <string>

#include "platform/os/system.h"
#include "platform/store/local_profile.h"

CNetInterface* g_NetInterface = nullptr;

CNetInterface::CNetInterface() { onlineState = 0; }

CNetInterface::~CNetInterface() { ShutdownNetwork(false); }

void CNetInterface::StartupNetwork(bool) {
    if (onlineState != 0)
        return;
    StoreLocalProfile profile;
    std::string error;
    if (!StoreLoadLocalProfile(profile, error)) {
        OsMessageBox("Error", error);
        return;
    }
    // The local store is always logged on.
    onlineState = 2;
    localUserId = profile.userId;
    std::snprintf(localPersonaName, sizeof localPersonaName, "%s", profile.name.c_str());
}

void CNetInterface::ShutdownNetwork(bool) {
    if (onlineState == 0)
        return;
    onlineState = 0;
}

void CNetInterface::GetLocalPersonaName(char* buffer, size_t size) const {
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%s", localPersonaName);
}

void CNetInterface::RequestJoinLobby(uint64_t lobbyId) {
    requestedLobby = lobbyId;
    joinRequests++;
}
