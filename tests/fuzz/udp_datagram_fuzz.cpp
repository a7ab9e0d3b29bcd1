// Reads arbitrary bytes as datagrams that reach the local store's transport
// from the port of a known peer: each chunk (a length byte pair, then that many
// bytes) is one datagram. A flags byte first: bit 0 stamps the chunks with the
// peer's magic, version and id and seals them with the link's key, as the peer
// would, so that they reach the session and reliable code, bit 1 accepts the session after each chunk, bit 2 closes it at the end.
// What comes out is read back; the whole input is also read as impairment
// settings, seed and impaired user. Nothing may crash, leak or grow without bound.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/store/local/udp_transport.h"

namespace {

constexpr uint64_t kLocal = 1;
constexpr uint64_t kPeer = 2;
constexpr uint16_t kPeerPort = 40000;
constexpr uint32_t kKeyNumber = 1;
const LinkKey kKey = {7, 1, 2, 3};

UdpTransport& Transport() {
    // No socket: injected datagrams are handled and acknowledgements go nowhere.
    static UdpTransport transport(kLocal, nullptr);
    static bool ready = [] {
        transport.SetPeer(kPeer, kPeerPort);
        transport.SetPeerKey(kPeer, 1, kKeyNumber, kKey);
        return true;
    }();
    (void)ready;
    return transport;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        LinkImpairment impairment;
        std::string error;
        ParseImpairment(std::string(reinterpret_cast<const char*>(data), size).c_str(), impairment, error);
        uint64_t seed = 0;
        ParseImpairmentSeed(std::string(reinterpret_cast<const char*>(data), size).c_str(), seed, error);
        ParseImpairedUser(std::string(reinterpret_cast<const char*>(data), size).c_str(), seed, error);
    }
    if (size == 0)
        return 0;
    UdpTransport& transport = Transport();
    const uint8_t flags = data[0];
    size_t at = 1;
    std::vector<uint8_t> datagram;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        datagram.assign(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        if ((flags & 1) && datagram.size() >= 16) {
            const uint8_t stamp[16] = {0x4B, 0x50, 0x50, 0x44, kDatagramVersion, datagram[5], datagram[6], datagram[7],
                                       uint8_t(kPeer), 0, 0, 0, 0, 0, 0, 0};
            std::memcpy(datagram.data(), stamp, sizeof stamp);
            static uint64_t counter = 0;
            if (datagram.size() >= kDatagramHeaderSize + kDatagramTrailerSize)
                SealDatagram(kKey, kKeyNumber, counter++, kPeer < kLocal, datagram.data(), datagram.size());
        }
        transport.Inject(kPeerPort, datagram.data(), datagram.size());
        if (flags & 2)
            transport.Accept(kPeer);
    }
    uint8_t buffer[kMaxReliablePacket];
    for (int32_t channel = 0; channel < int32_t(kMaxChannels); ++channel) {
        uint32_t available = 0;
        while (transport.IsAvailable(&available, channel)) {
            uint32_t got = 0;
            uint64_t sender = 0;
            if (!transport.Read(buffer, sizeof buffer, &got, &sender, channel) || got != available || sender != kPeer)
                __builtin_trap();
        }
    }
    if (flags & 4)
        transport.CloseSession(kPeer);
    return 0;
}
