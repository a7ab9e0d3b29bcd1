#pragma once
#include <cstddef>
#include <cstdint>

// The online object: the game's connection to the store layer. It outlives
// engine restarts. This is the part the program entry needs (start-up with
// the local user's id and name, shutdown); lobbies, packets, requests and the
// per-frame pump come with the online services.
class CNetInterface {
public:
    CNetInterface();
    // Shuts the online service down.
    ~CNetInterface();
    CNetInterface(const CNetInterface&) = delete;
    CNetInterface& operator=(const CNetInterface&) = delete;

    // Starts the store connection when the online state is 0; on failure a
    // message box explains it and the state stays 0. No result: callers read
    // GetOnlineState.
    void StartupNetwork(bool restart = false);
    // Ends the connection when the online state is not 0.
    void ShutdownNetwork(bool keepApi = false);

    // 0 not started (or the start failed), 1 started but not logged on, 2 logged on.
    int32_t GetOnlineState() const { return onlineState; }
    uint64_t GetLocalUserId() const { return localUserId; }
    // Copies the local persona name into buffer (at most size - 1 characters).
    void GetLocalPersonaName(char* buffer, size_t size) const;
    // Asks to join a lobby once the store connection is up.
    void RequestJoinLobby(uint64_t lobbyId);
    // The lobby of the last join request; 0 = none.
    uint64_t GetRequestedLobby() const { return requestedLobby; }
    // Join requests made since construction.
    uint32_t GetJoinRequestCount() const { return joinRequests; }

private:
    int32_t onlineState = 0;        // 0 off, 1 started, 2 logged on
    uint64_t localUserId = 0;       // the store's id of the local user; 0 until started
    char localPersonaName[256] = {};  // the local user's name
    uint64_t requestedLobby = 0;    // lobby of the last join request; 0 = none
    uint32_t joinRequests = 0;      // count of join requests
};

// The online object; set by the program entry, cleared at the final teardown.
extern CNetInterface* g_NetInterface;
