#pragma once
// Signing keys of test users: the same user has the same key in every test,
// so a test can speak for a user, or fail to.
#include <sodium.h>

#include <cstdint>

#include "platform/store/local/lobby_protocol.h"

inline LobbySecretKey TestLobbyKey(uint64_t user, uint8_t variant = 0) {
    unsigned char seed[crypto_sign_SEEDBYTES] = {};
    for (int i = 0; i < 8; ++i)
        seed[i] = uint8_t(user >> (8 * i));
    seed[8] = variant;
    LobbyPublicKey publicKey{};
    LobbySecretKey secret{};
    if (sodium_init() < 0 || crypto_sign_seed_keypair(publicKey.data(), secret.data(), seed) != 0)
        secret = {};
    return secret;
}

// The answer to a challenge, as a game gives it.
inline LobbyMessage TestLobbyProof(const LobbySecretKey& key, const LobbyMessage& challenge, uint64_t user,
                                   uint64_t session) {
    LobbyMessage proof;
    proof.kind = LobbyKind::Proof;
    proof.publicKey = LobbyPublicKeyOf(key);
    proof.signature = SignLobbyLogOn(key, challenge.nonce, user, session);
    return proof;
}
