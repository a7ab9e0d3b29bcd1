#pragma once
#include <cstdint>

// Kinds of CNetEvent.
constexpr uint32_t kNetEventLobbyData = 1;
constexpr uint32_t kNetEventLobbyMembers = 2;
constexpr uint32_t kNetEventUserChanged = 3;
constexpr uint32_t kNetEventSessionRequest = 4;
constexpr uint32_t kNetEventWorkshopChanged = 5;
constexpr uint32_t kNetEventChatMessage = 6;
constexpr uint32_t kNetEventJoinRequested = 7;
constexpr uint32_t kNetEventOverlay = 8;

// One store event kept until the pump handles it: its kind and a copy of what
// the store reported.
struct CNetEvent {
    // Copies size bytes of data; data may be null (size is then 0).
    CNetEvent(uint32_t kind, const void* data, uint32_t size);
    ~CNetEvent();
    CNetEvent(const CNetEvent&) = delete;
    CNetEvent& operator=(const CNetEvent&) = delete;

    // The copy as the record it was made from; null when none was kept.
    template <typename T>
    const T* As() const {
        return size == sizeof(T) ? static_cast<const T*>(data) : nullptr;
    }

    uint32_t kind;  // kNetEvent*
    void* data;     // malloc copy of the store's record; null when none
    uint32_t size;  // bytes of data
};
