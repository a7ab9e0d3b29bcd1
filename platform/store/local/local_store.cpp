#include "platform/store/local/local_store.h"

#include <cstdio>
#include <cstdlib>

bool LocalStore::Start() {
    std::string error;
    if (!StoreLoadLocalProfile(profile, error)) {
        // The online layer shows its own message; this one says what to mend.
        std::fprintf(stderr, "store: %s\n", error.c_str());
        return false;
    }
    started = true;
    transport = std::make_unique<UdpTransport>(profile.userId, &dispatch);
    if (!transport->Open()) {
        // The game still runs alone; packet calls answer false.
        transport.reset();
        return true;
    }
    LinkImpairment impairment;
    if (const char* value = std::getenv("KELTO_NET_IMPAIR")) {
        if (ParseImpairment(value, impairment, error))
            transport->SetImpairment(impairment);
        else
            std::fprintf(stderr, "store: KELTO_NET_IMPAIR ignored: %s\n", error.c_str());
    }
    uint64_t seed = 0;
    if (const char* value = std::getenv("KELTO_NET_IMPAIR_SEED")) {
        if (ParseImpairmentSeed(value, seed, error))
            transport->SeedImpairment(seed);
        else
            std::fprintf(stderr, "store: KELTO_NET_IMPAIR_SEED ignored: %s\n", error.c_str());
    }
    return true;
}

void LocalStore::Shutdown() {
    started = false;
    transport.reset();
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

bool LocalStore::SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) {
    return transport && transport->Send(user, bytes, size, type, channel);
}

bool LocalStore::IsPacketAvailable(uint32_t* size, int32_t channel) {
    if (transport)
        return transport->IsAvailable(size, channel);
    if (size)
        *size = 0;
    return false;
}

bool LocalStore::ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) {
    if (transport)
        return transport->Read(buffer, capacity, size, sender, channel);
    if (size)
        *size = 0;
    if (sender)
        *sender = 0;
    return false;
}

bool LocalStore::AcceptSession(uint64_t user) { return transport && transport->Accept(user); }

bool LocalStore::CloseSession(uint64_t user) { return transport && transport->CloseSession(user); }

bool LocalStore::GetItemQueryMetadata(uint64_t, uint32_t, char* buffer, uint32_t size) {
    if (buffer && size > 0)
        buffer[0] = 0;
    return false;
}
