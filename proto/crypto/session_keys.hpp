#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "proto/base/result.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/crypto/secret_bytes.hpp"

namespace ov::proto {

// The end-to-end keys of one session, split at once: the sealer goes to the
// task that writes, the opener to the task that reads.
struct SessionKeys {
    std::string code;  // the comparison code both users can read, "012 345"
    Sealer sealer;
    Opener opener;
};

// The host's side of the key agreement. `context` is the session identifier
// the viewer's Hello carries. Fails with "invalid public key" for a low-order
// viewer key.
Result<SessionKeys> host_keys(const SecretKey& identity_secret, const SecretKey& ephemeral_secret,
                              const PublicKey& viewer_public, std::string_view context);

// The viewer's side of the key agreement; fails with "invalid public key" when
// either host key is a low-order point.
Result<SessionKeys> viewer_keys(const SecretKey& viewer_secret, const PublicKey& host_identity_public,
                                const PublicKey& host_ephemeral_public, std::string_view context);

// Four derived bytes as the six-digit comparison code: the big-endian number
// modulo 1,000,000 as two groups of three digits, leading zeros kept.
std::string comparison_code(std::span<const std::uint8_t, 4> bytes);

}  // namespace ov::proto
