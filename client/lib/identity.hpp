#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "client/lib/core_error.hpp"
#include "proto/base/result.hpp"
#include "proto/crypto/secret_bytes.hpp"

namespace ov::client {

// A host's long-term X25519 identity key pair.
struct IdentityKey {
    proto::SecretKey secret;
    proto::PublicKey public_key;
};

// A new identity key pair from the secure random source.
IdentityKey generate_identity_key();

// The public half of a 32-byte identity secret.
Result<proto::PublicKey, CoreError> identity_public_key(std::span<const std::uint8_t> secret);

// `bytes` as a 32-byte key; `name` names the argument in the error.
Result<std::array<std::uint8_t, 32>, CoreError> key32(std::span<const std::uint8_t> bytes,
                                                      std::string_view name);

}  // namespace ov::client
