#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of the online layer's lobby block, which owns its layout.
constexpr size_t kLobbyBlockSize = 5552;

// The game's copy of the last lobby it was in: the lobby block whole, the
// 64-bit lobby id first, then the mirrored lobby data.
struct SessionInfo {
    alignas(8) uint8_t bytes[kLobbyBlockSize];
};

// Copies the online layer's current lobby block into the session info; with
// no current lobby the copy stays as it was.
void StoreSessionInfo();
// The one session info; zero until the first lobby is stored.
SessionInfo* GetSessionInfo();
