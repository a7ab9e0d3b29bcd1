/*
 * Lays out, checks, seals and opens the datagrams of the local transport, and tracks which
 * counters were already taken. An outgoing datagram is written by WriteDatagram and then sealed in
 * place by SealDatagram. An incoming one goes through ParseDatagram first, then OpenDatagram,
 * which relies on the sizes checked there. Fresh can be asked at any time, but Take belongs after
 * a successful OpenDatagram, so that the counter of a refused datagram cannot move the window.
 */
#include "platform/store/local/datagram.h"

#include <sodium.h>

#include <cstring>

namespace {

// Numbers are put together byte by byte, so neither the alignment of p nor the byte order of the
// machine matters.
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

using SealNonce = std::array<uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES>;
static_assert(kLinkKeySize == crypto_aead_chacha20poly1305_ietf_KEYBYTES);
static_assert(kDatagramTrailerSize == crypto_aead_chacha20poly1305_ietf_ABYTES);

// Bytes 0 to 7 hold the counter, byte 8 the direction, and the last three stay zero. Both ends may
// therefore count from the same number under one key: counter 5 gives two nonces that differ in
// byte 8.
SealNonce NonceOf(uint64_t counter, bool fromLower) {
    SealNonce nonce{};
    Write64(nonce.data(), counter);
    nonce[8] = fromLower ? 0 : 1;
    return nonce;
}

}  // namespace

// The header is filled in as the checks go, so after a fault it may hold some of the refused
// values; use it only on Ok.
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
    // The subtraction cannot wrap, since the first check made size at least 60. A payload of 100
    // bytes needs a size of exactly 160.
    if (size_t(header.payloadLength) + kDatagramTrailerSize != size - kDatagramHeaderSize)
        return DatagramFault::LengthMismatch;
    header.sender = Read64(bytes + 8);
    header.key = Read32(bytes + 16);
    header.channel = Read32(bytes + 20);
    header.sequence = Read32(bytes + 24);
    header.oldest = Read32(bytes + 28);
    header.fragmentIndex = Read16(bytes + 32);
    header.fragmentCount = Read16(bytes + 34);
    header.counter = Read64(bytes + 36);
    if (header.sender == 0)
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
    // The count limit alone is not enough: 55 fragments are allowed, but 54 full ones already make
    // 64800 bytes, so the one with index 54 may carry at most 736 to stay within 65536.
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
    Write32(out + 16, header.key);
    Write32(out + 20, header.channel);
    Write32(out + 24, header.sequence);
    Write32(out + 28, header.oldest);
    Write16(out + 32, header.fragmentIndex);
    Write16(out + 34, header.fragmentCount);
    Write64(out + 36, header.counter);
    if (header.payloadLength > 0)
        std::memcpy(out + kDatagramHeaderSize, payload, header.payloadLength);
    // The tag's place is zeroed until SealDatagram fills it.
    std::memset(out + kDatagramHeaderSize + header.payloadLength, 0, kDatagramTrailerSize);
    return kDatagramHeaderSize + header.payloadLength + kDatagramTrailerSize;
}

// The size must be what WriteDatagram answered; below 60 the length would wrap. A counter must not
// come twice under the same key and direction, as that would repeat a nonce. Sealing the same
// buffer again would encrypt the ciphertext, so a retransmission starts from the plain payload.
void SealDatagram(const LinkKey& key, uint32_t number, uint64_t counter, bool fromLower, uint8_t* datagram,
                  size_t size) {
    // Both fields go in before the encryption because the tag covers the header; changed
    // afterwards, they would make OpenDatagram refuse the datagram.
    Write32(datagram + 16, number);
    Write64(datagram + 36, counter);
    const size_t length = size - kDatagramHeaderSize - kDatagramTrailerSize;
    uint8_t* payload = datagram + kDatagramHeaderSize;
    const SealNonce nonce = NonceOf(counter, fromLower);
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(payload, payload + length, nullptr, payload, length, datagram,
                                                       kDatagramHeaderSize, nullptr, nonce.data(), key.data());
}

bool OpenDatagram(const LinkKey& key, bool fromLower, uint8_t* datagram, size_t size) {
    if (size < kDatagramHeaderSize + kDatagramTrailerSize)
        return false;
    const size_t length = size - kDatagramHeaderSize - kDatagramTrailerSize;
    uint8_t* payload = datagram + kDatagramHeaderSize;
    // fromLower describes the sender here too, so the receiver passes the direction of the other
    // end, not its own.
    const SealNonce nonce = NonceOf(Read64(datagram + 36), fromLower);
    // The tag is checked before anything is decrypted, so a refused datagram stays as it came.
    return crypto_aead_chacha20poly1305_ietf_decrypt_detached(payload, nullptr, payload, length, payload + length,
                                                              datagram, kDatagramHeaderSize, nonce.data(),
                                                              key.data()) == 0;
}

bool MakeLinkKey(LinkKey& key) {
    // sodium_init answers 1 when it already ran, so only a negative value is a failure.
    if (sodium_init() < 0)
        return false;
    crypto_aead_chacha20poly1305_ietf_keygen(key.data());
    return true;
}

bool ReplayWindow::Fresh(uint64_t counter) const {
    if (!any || counter > top)
        return true;
    // With top at 2000, counter 977 is 1023 behind and still looked up; 976 is 1024 behind, and
    // its bit now belongs to 2000.
    if (top - counter >= kWindow)
        return false;
    return !(seen[(counter % kWindow) / 64] >> (counter % 64) & 1);
}

// Expects a counter that Fresh has just accepted. One older than the window would mark the bit of
// a newer counter, which would then be refused without having come.
void ReplayWindow::Take(uint64_t counter) {
    if (!any || counter > top) {
        // The bits of the counters passed over now stand for new ones.
        const uint64_t from = any ? top + 1 : counter;
        // From top 10 to 13 the bits of 11, 12 and 13 are cleared, then 13 is set. A jump of more
        // than 1024 leaves no old bit valid, so the whole array is emptied instead.
        if (!any || counter - from >= kWindow)
            seen.fill(0);
        else
            for (uint64_t c = from; c <= counter; ++c)
                seen[(c % kWindow) / 64] &= ~(uint64_t(1) << (c % 64));
        top = counter;
        any = true;
    }
    seen[(counter % kWindow) / 64] |= uint64_t(1) << (counter % 64);
}
