#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The datagram of the local store's UDP transport. Little-endian, a fixed
// 44-byte header, the payload, and a 16-byte tag:
//   0 u32 magic, 4 u8 version, 5 u8 kind, 6 u16 payload length,
//   8 u64 sender user id, 16 u32 number of the link key that sealed it,
//   20 u32 channel, 24 u32 sequence, 28 u32 oldest sequence the sender still
//   retransmits (reliable only), 32 u16 fragment index, 34 u16 fragment count,
//   36 u64 the sender's counter under that key.
// Between two users every datagram is sealed with the key the lobby service
// handed to that pair alone (ChaCha20-Poly1305, IETF): the payload is
// encrypted and the tag covers header and payload; the nonce is the counter
// and the direction, so the two ends never share one under a key. Nothing in
// the clear is a secret: who a process is comes from the key, which a later
// process of a user never has, not from a number in the header.
// An acknowledgement names the acknowledged fragment by channel, sequence and
// fragment index. A retransmission renews the oldest field, so it is sealed
// again, under a counter of its own.

constexpr uint32_t kDatagramMagic = 0x4450504Bu;  // "KPPD" read as little-endian
constexpr uint8_t kDatagramVersion = 2;
constexpr size_t kDatagramHeaderSize = 44;
// Payload of one datagram: what every loopback and most real links carry whole.
constexpr size_t kMaxFragmentPayload = 1200;
constexpr size_t kDatagramTrailerSize = 16;  // the tag
constexpr size_t kMaxDatagramSize = kDatagramHeaderSize + kMaxFragmentPayload + kDatagramTrailerSize;
// A reliable packet is put together again up to this size.
constexpr size_t kMaxReliablePacket = 64 * 1024;
constexpr uint16_t kMaxFragmentCount = (kMaxReliablePacket + kMaxFragmentPayload - 1) / kMaxFragmentPayload;
// Channels 0 .. kMaxChannels - 1; each has its own FIFO and reliable stream.
constexpr uint32_t kMaxChannels = 16;

constexpr size_t kLinkKeySize = 32;
using LinkKey = std::array<uint8_t, kLinkKeySize>;

enum class DatagramKind : uint8_t { Unreliable = 1, Reliable = 2, Ack = 3 };

struct DatagramHeader {
    DatagramKind kind = DatagramKind::Unreliable;
    uint16_t payloadLength = 0;
    uint64_t sender = 0;
    uint32_t key = 0;       // the link key's number; set when sealed
    uint32_t channel = 0;
    uint32_t sequence = 0;
    uint32_t oldest = 0;
    uint16_t fragmentIndex = 0;
    uint16_t fragmentCount = 1;
    uint64_t counter = 0;   // set when sealed
};

// Why a datagram was refused; Ok when it may be used.
enum class DatagramFault : uint8_t {
    Ok = 0,
    TooShort,
    BadMagic,
    BadVersion,
    BadKind,
    LengthMismatch,   // the payload length and the trailer are not what follows the header
    PayloadTooLong,
    BadFragment,      // index not below the count, or a count of 0
    TooManyFragments, // the whole would exceed kMaxReliablePacket
    BadChannel,
    NoSender,
    UnfragmentedKind, // an unreliable datagram or an acknowledgement in pieces, or an acknowledgement with payload
    BadSequence,      // a reliable fragment older than the oldest its sender still retransmits
};

// Reads the header of size bytes and checks every field against the size and
// the limits above; the seal is not looked at. On Ok the payload is
// bytes + kDatagramHeaderSize.
DatagramFault ParseDatagram(const uint8_t* bytes, size_t size, DatagramHeader& header);

// Writes the header and payload into out (kMaxDatagramSize bytes at least),
// with room for the tag; answers the datagram's size. It is sealed apart.
size_t WriteDatagram(const DatagramHeader& header, const uint8_t* payload, uint8_t* out);

// Seals a written datagram of size bytes in place: sets its key number and
// counter, encrypts the payload and writes the tag. fromLower: the sender's id
// is below the receiver's (the direction in the nonce).
void SealDatagram(const LinkKey& key, uint32_t number, uint64_t counter, bool fromLower, uint8_t* datagram,
                  size_t size);
// Checks the tag of a datagram whose header parsed and decrypts its payload in
// place; false, and the bytes untouched, when it was not sealed with key for
// that direction or was changed on the way.
bool OpenDatagram(const LinkKey& key, bool fromLower, uint8_t* datagram, size_t size);

// A fresh random key; false when there is no random source.
bool MakeLinkKey(LinkKey& key);

// Which counters of one key were taken: the highest and the kWindow below it.
// A counter older than that, or taken once, is refused.
class ReplayWindow {
public:
    static constexpr uint64_t kWindow = 1024;
    bool Fresh(uint64_t counter) const;
    // Only after the datagram's tag held.
    void Take(uint64_t counter);

private:
    std::array<uint64_t, kWindow / 64> seen{};  // bit counter % kWindow
    uint64_t top = 0;
    bool any = false;
};
