/*
 * Makes and checks the ed25519 signatures behind a log-on, and turns secret keys into text and
 * back, using libsodium. Signer and verifier both build the signed bytes with LogOnBytes, so any
 * change there must reach both ends together. Functions that need the library check SodiumReady
 * first, so no separate setup call is required.
 */
#include "platform/store/local/lobby_credentials.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace {

// sodium_init gives 0 the first time and 1 afterwards, so both count as ready.
bool SodiumReady() {
    // Safe to call from any thread and again; negative only when it cannot start.
    return sodium_init() >= 0;
}

constexpr char kLogOnContext[] = "kelto-lobby-logon 1";

// The context is copied with its closing 0 byte: 20 + 32 + 8 + 8 = 68 bytes. Numbers go lowest
// byte first, whatever the machine.
std::vector<uint8_t> LogOnBytes(const LobbyNonce& nonce, uint64_t user, uint64_t session) {
    std::vector<uint8_t> bytes(kLogOnContext, kLogOnContext + sizeof kLogOnContext);
    bytes.insert(bytes.end(), nonce.begin(), nonce.end());
    for (uint64_t value : {user, session})
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
}

// Capital letters give -1 too, so a key has a single spelling.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

bool MakeLobbyKeyPair(LobbyKeyPair& pair) {
    return SodiumReady() && crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data()) == 0;
}

LobbyPublicKey LobbyPublicKeyOf(const LobbySecretKey& secret) {
    LobbyPublicKey key{};
    std::memcpy(key.data(), secret.data() + kLobbySecretKeySize - kLobbyPublicKeySize, kLobbyPublicKeySize);
    return key;
}

bool MakeLobbyNonce(LobbyNonce& nonce) {
    if (!SodiumReady())
        return false;
    randombytes_buf(nonce.data(), nonce.size());
    return true;
}

// If the library cannot start, the signature stays all zero; no error is returned.
LobbySignature SignLobbyLogOn(const LobbySecretKey& secret, const LobbyNonce& nonce, uint64_t user, uint64_t session) {
    LobbySignature signature{};
    const std::vector<uint8_t> bytes = LogOnBytes(nonce, user, session);
    if (SodiumReady())
        crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secret.data());
    return signature;
}

bool VerifyLobbyLogOn(const LobbyPublicKey& key, const LobbyNonce& nonce, uint64_t user, uint64_t session,
                      const LobbySignature& signature) {
    const std::vector<uint8_t> bytes = LogOnBytes(nonce, user, session);
    return SodiumReady() &&
           crypto_sign_verify_detached(signature.data(), bytes.data(), bytes.size(), key.data()) == 0;
}

std::string LobbyHex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Bytes before a bad digit are already written when this returns false.
bool LobbyUnhex(const std::string& text, uint8_t* bytes, size_t size) {
    if (text.size() != 2 * size)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    return true;
}

std::string LobbySecretKeyText(const LobbySecretKey& secret) {
    return "kelto-key 1\n" + LobbyHex(secret.data(), secret.size()) + "\n";
}

bool ParseLobbySecretKey(const std::string& text, LobbySecretKey& secret) {
    const std::string head = "kelto-key 1\n";
    if (text.rfind(head, 0) != 0)
        return false;
    // One closing newline may be absent; a second one makes the length wrong.
    std::string rest = text.substr(head.size());
    if (!rest.empty() && rest.back() == '\n')
        rest.pop_back();
    if (!LobbyUnhex(rest, secret.data(), secret.size()))
        return false;
    // A secret key whose public half does not match its seed is damaged.
    LobbyPublicKey derived{};
    // The first 32 bytes are the seed; the whole pair is made again from it and compared.
    LobbySecretKey again{};
    if (!SodiumReady() || crypto_sign_seed_keypair(derived.data(), again.data(), secret.data()) != 0)
        return false;
    return again == secret;
}
