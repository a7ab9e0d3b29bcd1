#pragma once
#include <cstddef>
#include <cstdint>

// The datagram of the local store's UDP transport. Little-endian, a fixed
// 48-byte header followed by the payload:
//   0 u32 magic, 4 u8 version, 5 u8 kind, 6 u16 payload length,
//   8 u64 sender user id, 16 u64 sender session nonce,
//   24 u64 receiver session nonce as the sender knows it (0: not known yet),
//   32 u32 channel, 36 u32 sequence, 40 u32 oldest sequence the sender still
//   retransmits (reliable only), 44 u16 fragment index, 46 u16 fragment count.
// An acknowledgement names the acknowledged fragment by channel, sequence and
// fragment index, and the acknowledged session by the receiver nonce.
// Room is kept for a seal between a lobby's members: a trailer after the
// payload (a per-link counter and a tag over header, payload and counter),
// told apart by the version; every size below counts it, so sealing changes
// kDatagramTrailerSize and adds the seal and its check, nothing else. A
// retransmission renews the oldest field, so it is sealed again.

constexpr uint32_t kDatagramMagic = 0x4450504Bu;  // "KPPD" read as little-endian
constexpr uint8_t kDatagramVersion = 1;
constexpr size_t kDatagramHeaderSize = 48;
// Payload of one datagram: what every loopback and most real links carry whole.
constexpr size_t kMaxFragmentPayload = 1200;
constexpr size_t kDatagramTrailerSize = 0;  // no seal yet
constexpr size_t kMaxDatagramSize = kDatagramHeaderSize + kMaxFragmentPayload + kDatagramTrailerSize;
// A reliable packet is put together again up to this size.
constexpr size_t kMaxReliablePacket = 64 * 1024;
constexpr uint16_t kMaxFragmentCount = (kMaxReliablePacket + kMaxFragmentPayload - 1) / kMaxFragmentPayload;
// Channels 0 .. kMaxChannels - 1; each has its own FIFO and reliable stream.
constexpr uint32_t kMaxChannels = 16;

enum class DatagramKind : uint8_t { Unreliable = 1, Reliable = 2, Ack = 3 };

struct DatagramHeader {
    DatagramKind kind = DatagramKind::Unreliable;
    uint16_t payloadLength = 0;
    uint64_t sender = 0;
    uint64_t senderNonce = 0;
    uint64_t receiverNonce = 0;  // 0: the sender did not know it
    uint32_t channel = 0;
    uint32_t sequence = 0;
    uint32_t oldest = 0;
    uint16_t fragmentIndex = 0;
    uint16_t fragmentCount = 1;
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
// the limits above. On Ok the payload is bytes + kDatagramHeaderSize.
DatagramFault ParseDatagram(const uint8_t* bytes, size_t size, DatagramHeader& header);

// Writes the header and payload into out (kMaxDatagramSize bytes at least);
// answers the datagram's size.
size_t WriteDatagram(const DatagramHeader& header, const uint8_t* payload, uint8_t* out);
