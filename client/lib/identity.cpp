/*
 * Makes X25519 key pairs and turns byte spans from callers into fixed 32-byte keys, answering any
 * other length with an `invalid_argument` error.
 */
#include "client/lib/identity.hpp"

#include <algorithm>
#include <string>

#include "proto/crypto/x25519.hpp"

namespace ov::client {

IdentityKey generate_identity_key() {
    proto::SecretKey secret = proto::generate_secret();
    const proto::PublicKey public_key = proto::public_key(secret);
    return {std::move(secret), public_key};
}

Result<proto::PublicKey, CoreError> identity_public_key(std::span<const std::uint8_t> secret) {
    // Checked first because `first<32>()` on a shorter span is undefined behaviour.
    if (secret.size() != 32) return CoreError::invalid_argument("la clave debe tener 32 bytes");
    return proto::public_key(proto::SecretKey(secret.first<32>()));
}

Result<std::array<std::uint8_t, 32>, CoreError> key32(std::span<const std::uint8_t> bytes,
                                                      std::string_view name) {
    if (bytes.size() != 32) return CoreError::invalid_argument(std::string(name) + ": debe tener 32 bytes");
    // Left uninitialised: the size check above guarantees the copy fills all 32 bytes.
    std::array<std::uint8_t, 32> key;
    std::ranges::copy(bytes, key.begin());
    return key;
}

}  // namespace ov::client
