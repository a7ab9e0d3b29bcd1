#pragma once
#include "platform/store/local/udp_transport.h"

// Hands the link between two transports a fresh key of that number, as the
// lobby service does for two members of a lobby.
inline LinkKey HandLinkKey(UdpTransport& one, UdpTransport& other, uint32_t number = 1) {
    LinkKey key{};
    MakeLinkKey(key);
    one.SetPeerKey(other.LocalUser(), other.Nonce(), number, key);
    other.SetPeerKey(one.LocalUser(), one.Nonce(), number, key);
    return key;
}

// Tells two transports each other's port and hands their link a key.
inline void LinkUdpTransports(UdpTransport& one, UdpTransport& other) {
    one.SetPeer(other.LocalUser(), other.Port());
    other.SetPeer(one.LocalUser(), one.Port());
    HandLinkKey(one, other);
}
