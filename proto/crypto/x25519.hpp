#pragma once

#include "proto/base/result.hpp"
#include "proto/crypto/secret_bytes.hpp"

namespace ov::proto {

// A new X25519 secret: 32 bytes from the operating system's secure random
// source. Stored unclamped; the clamping happens inside every computation.
SecretKey generate_secret();

// The X25519 public key of `secret`.
PublicKey public_key(const SecretKey& secret);

// The X25519 shared secret of `secret` and `peer`. Fails with "invalid public
// key" when the result would be all zeros (a low-order `peer`).
Result<SecretKey> dh(const SecretKey& secret, const PublicKey& peer);

}  // namespace ov::proto
