#include "platform/store/local/datagram.h"

#include <cstring>

namespace {

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return uint32_t(Read16(p)) | uint32_t(Read16(p + 2)) << 16; }
uint64_t Read64(const uint8_t* p) { return uint64_t(Read32(p)) | uint64_t(Read32(p + 4)) << 32; }

void Write16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Write32(uint8_t* p, uint32_t v) {
    Write16(p, uint16_t(v));
    Write16(p + 2, uint16_t(v >> 16));
}
void Write64(uint8_t* p, uint64_t v) {
    Write32(p, uint32_t(v));
    Write32(p + 4, uint32_t(v >> 32));
}

}  // namespace

DatagramFault ParseDatagram(const uint8_t* bytes, size_t size, DatagramHeader& header) {
    if (!bytes || size < kDatagramHeaderSize + kDatagramTrailerSize)
        return DatagramFault::TooShort;
    if (Read32(bytes) != kDatagramMagic)
        return DatagramFault::BadMagic;
    if (bytes[4] != kDatagramVersion)
        return DatagramFault::BadVersion;
    const uint8_t kind = bytes[5];
    if (kind < uint8_t(DatagramKind::Unreliable) || kind > uint8_t(DatagramKind::Ack))
        return DatagramFault::BadKind;
    header.kind = DatagramKind(kind);
    header.payloadLength = Read16(bytes + 6);
    if (header.payloadLength > kMaxFragmentPayload)
        return DatagramFault::PayloadTooLong;
    if (size_t(header.payloadLength) + kDatagramTrailerSize != size - kDatagramHeaderSize)
        return DatagramFault::LengthMismatch;
    header.sender = Read64(bytes + 8);
    header.senderNonce = Read64(bytes + 16);
    header.receiverNonce = Read64(bytes + 24);
    header.channel = Read32(bytes + 32);
    header.sequence = Read32(bytes + 36);
    header.oldest = Read32(bytes + 40);
    header.fragmentIndex = Read16(bytes + 44);
    header.fragmentCount = Read16(bytes + 46);
    if (header.sender == 0 || header.senderNonce == 0)
        return DatagramFault::NoSender;
    if (header.channel >= kMaxChannels)
        return DatagramFault::BadChannel;
    if (header.fragmentCount == 0 || header.fragmentIndex >= header.fragmentCount)
        return DatagramFault::BadFragment;
    if (header.fragmentCount > kMaxFragmentCount)
        return DatagramFault::TooManyFragments;
    if (header.kind == DatagramKind::Unreliable && header.fragmentCount != 1)
        return DatagramFault::UnfragmentedKind;
    if (header.kind == DatagramKind::Ack && header.payloadLength != 0)
        return DatagramFault::UnfragmentedKind;
    // Every fragment but the last is full, so a short one in the middle is damage.
    if (header.kind == DatagramKind::Reliable && header.fragmentIndex + 1 < header.fragmentCount &&
        header.payloadLength != kMaxFragmentPayload)
        return DatagramFault::BadFragment;
    if (header.kind == DatagramKind::Reliable &&
        size_t(header.fragmentIndex) * kMaxFragmentPayload + header.payloadLength > kMaxReliablePacket)
        return DatagramFault::TooManyFragments;
    if (header.kind == DatagramKind::Reliable && header.oldest > header.sequence)
        return DatagramFault::BadSequence;
    return DatagramFault::Ok;
}

size_t WriteDatagram(const DatagramHeader& header, const uint8_t* payload, uint8_t* out) {
    Write32(out, kDatagramMagic);
    out[4] = kDatagramVersion;
    out[5] = uint8_t(header.kind);
    Write16(out + 6, header.payloadLength);
    Write64(out + 8, header.sender);
    Write64(out + 16, header.senderNonce);
    Write64(out + 24, header.receiverNonce);
    Write32(out + 32, header.channel);
    Write32(out + 36, header.sequence);
    Write32(out + 40, header.oldest);
    Write16(out + 44, header.fragmentIndex);
    Write16(out + 46, header.fragmentCount);
    if (header.payloadLength > 0)
        std::memcpy(out + kDatagramHeaderSize, payload, header.payloadLength);
    return kDatagramHeaderSize + header.payloadLength + kDatagramTrailerSize;
}
