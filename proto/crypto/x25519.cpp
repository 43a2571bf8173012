#include "proto/crypto/x25519.hpp"

#include <sodium.h>

#include "proto/crypto/sodium.hpp"

namespace ov::proto {

SecretKey generate_secret() {
    ensure_sodium();
    SecretKey secret;
    randombytes_buf(secret.data(), secret.size());
    return secret;
}

PublicKey public_key(const SecretKey& secret) {
    ensure_sodium();
    PublicKey key;
    crypto_scalarmult_base(key.data(), secret.data());
    return key;
}

Result<SecretKey> dh(const SecretKey& secret, const PublicKey& peer) {
    ensure_sodium();
    SecretKey shared;
    // libsodium refuses a result of all zeros (RFC 7748's check for a
    // non-contributory exchange), comparing in constant time.
    if (crypto_scalarmult(shared.data(), secret.data(), peer.data()) != 0) return Error("invalid public key");
    return shared;
}

}  // namespace ov::proto
