/*
 * Keeps a private heap copy of one event's bytes until the event is deleted.
 */
#include "online/net_event.h"

#include <cstdlib>
#include <cstring>

CNetEvent::CNetEvent(uint32_t eventKind, const void* bytes, uint32_t byteCount)
    : kind(eventKind), data(nullptr), size(0) {
    if (bytes && byteCount > 0) {
        data = std::malloc(byteCount);
        // When malloc fails, size stays 0 and As() answers null.
        if (data) {
            std::memcpy(data, bytes, byteCount);
            size = byteCount;
        }
    }
}

CNetEvent::~CNetEvent() { std::free(data); }
