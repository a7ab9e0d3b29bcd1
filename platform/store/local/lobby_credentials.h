#pragma once
#include <array>
#include <cstdint>
#include <string>

// Who a user is: a signing key pair per profile. The service keeps each
// user's public key and asks every log-on to sign a fresh challenge, so an id
// alone takes no one's place.

constexpr size_t kLobbyPublicKeySize = 32;
constexpr size_t kLobbySecretKeySize = 64;  // holds the public key in its second half
constexpr size_t kLobbySignatureSize = 64;
constexpr size_t kLobbyNonceSize = 32;

using LobbyPublicKey = std::array<uint8_t, kLobbyPublicKeySize>;
using LobbySecretKey = std::array<uint8_t, kLobbySecretKeySize>;
using LobbySignature = std::array<uint8_t, kLobbySignatureSize>;
using LobbyNonce = std::array<uint8_t, kLobbyNonceSize>;

struct LobbyKeyPair {
    LobbyPublicKey publicKey{};
    LobbySecretKey secretKey{};
};

// From the system's random source; false when the crypto library cannot start.
bool MakeLobbyKeyPair(LobbyKeyPair& pair);
// The public half of a secret key.
LobbyPublicKey LobbyPublicKeyOf(const LobbySecretKey& secret);
bool MakeLobbyNonce(LobbyNonce& nonce);

// The log-on signature binds the service's challenge to the user and its session.
LobbySignature SignLobbyLogOn(const LobbySecretKey& secret, const LobbyNonce& nonce, uint64_t user, uint64_t session);
bool VerifyLobbyLogOn(const LobbyPublicKey& key, const LobbyNonce& nonce, uint64_t user, uint64_t session,
                      const LobbySignature& signature);

// A secret key file: "kelto-key 1" and the 64 bytes in hex.
std::string LobbySecretKeyText(const LobbySecretKey& secret);
bool ParseLobbySecretKey(const std::string& text, LobbySecretKey& secret);

std::string LobbyHex(const uint8_t* bytes, size_t size);
// False unless text is exactly 2 * size hex digits.
bool LobbyUnhex(const std::string& text, uint8_t* bytes, size_t size);
