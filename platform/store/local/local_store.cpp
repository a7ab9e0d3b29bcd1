#include "platform/store/local/local_store.h"

#include <cstdio>

bool LocalStore::Start() {
    std::string error;
    if (!StoreLoadLocalProfile(profile, error)) {
        // The online layer shows its own message; this one says what to mend.
        std::fprintf(stderr, "store: %s\n", error.c_str());
        return false;
    }
    started = true;
    return true;
}

void LocalStore::Shutdown() {
    started = false;
    dispatch.Clear();
}

std::string LocalStore::GetUserName(uint64_t user) {
    return started && user == profile.userId ? profile.name : std::string();
}

StoreCall LocalStore::Refuse(StoreResultKind kind) {
    StoreResult result{kind};
    result.code = kStoreNotAvailable;
    return dispatch.AnswerLater(result);
}

StoreCall LocalStore::RequestLobbyList() {
    StoreResult result{StoreResultKind::LobbyList};
    result.count = 0;
    return dispatch.AnswerLater(result);
}

int32_t LocalStore::GetLobbyChatEntry(uint64_t, int32_t, uint64_t* sender, void*, int32_t) {
    if (sender)
        *sender = 0;
    return 0;
}

bool LocalStore::IsPacketAvailable(uint32_t* size, int32_t) {
    if (size)
        *size = 0;
    return false;
}

bool LocalStore::ReadPacket(void*, uint32_t, uint32_t* size, uint64_t* sender, int32_t) {
    if (size)
        *size = 0;
    if (sender)
        *sender = 0;
    return false;
}

bool LocalStore::GetItemQueryMetadata(uint64_t, uint32_t, char* buffer, uint32_t size) {
    if (buffer && size > 0)
        buffer[0] = 0;
    return false;
}
