#pragma once
#include <string>

#include "platform/store/local/udp_transport.h"
#include "platform/store/offline/offline_store.h"
#include "platform/store/store_dispatch.h"

// A store whose lobbies live in an offline world but whose packets travel
// over the local store's real UDP transport, so lockstep runs can be checked
// on real sockets before a lobby service exists.
class UdpOfflineStore final : public OfflineStore {
public:
    UdpOfflineStore(OfflineStoreWorld& world, uint64_t userId, const std::string& name)
        : OfflineStore(world, userId, name), transport(userId, &packetEvents) {}

    void Pump() override {
        OfflineStore::Pump();
        packetEvents.Pump();
    }
    void SetEventListener(IStoreEvents* listener) override {
        OfflineStore::SetEventListener(listener);
        packetEvents.SetListener(listener);
    }
    bool AllowPacketRelay(bool) override { return true; }
    bool SendPacket(uint64_t user, const void* bytes, uint32_t size, StoreSendType type, int32_t channel) override {
        return transport.Send(user, bytes, size, type, channel);
    }
    bool IsPacketAvailable(uint32_t* size, int32_t channel) override { return transport.IsAvailable(size, channel); }
    bool ReadPacket(void* buffer, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) override {
        return transport.Read(buffer, capacity, size, sender, channel);
    }
    bool AcceptSession(uint64_t user) override { return transport.Accept(user); }
    bool CloseSession(uint64_t user) override { return transport.CloseSession(user); }

    StoreDispatch packetEvents;  // the transport's session events, handed out in Pump
    UdpTransport transport;
};
