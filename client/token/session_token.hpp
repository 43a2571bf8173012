#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "proto/base/result.hpp"

namespace ov::client {

// What a verified session token tells the host about the session it admits.
struct VerifiedSession {
    std::string sid;
    // The requester's display label, or the token's subject when the label is
    // missing or blank.
    std::string label;
    // The viewer's X25519 session public key.
    std::array<std::uint8_t, 32> viewer_key{};
    bool unattended = false;
    // The token's expiry, seconds since 1970-01-01 00:00:00 UTC.
    std::uint64_t exp = 0;

    friend bool operator==(const VerifiedSession&, const VerifiedSession&) = default;
};

// An Ed25519 public key (RFC 8032 encoding) of the web service's token signer.
using SigningKey = std::array<std::uint8_t, 32>;

// Wall-clock time in whole seconds since 1970-01-01 00:00:00 UTC.
using WallClock = std::function<Result<std::uint64_t>()>;

// The system's wall clock; an error when it stands before 1970.
Result<std::uint64_t> system_wall_clock();

// Checks a JWS compact session token ("EdDSA") against the signing keys,
// tried in order; then its expiry (60 s of tolerance after `exp`), audience,
// issuer (only when `issuer` is not empty), type, target host and expected
// host key, and returns what the session needs. The claims are read only
// once the signature holds. Error texts never include the token.
Result<VerifiedSession> verify_session_token(std::string_view token, std::span<const SigningKey> api_keys,
                                             std::string_view issuer, std::string_view remote_id,
                                             std::span<const std::uint8_t, 32> identity_public);

// The same, reading the time from `clock` once, after the claims are read.
Result<VerifiedSession> verify_session_token(std::string_view token, std::span<const SigningKey> api_keys,
                                             std::string_view issuer, std::string_view remote_id,
                                             std::span<const std::uint8_t, 32> identity_public,
                                             const WallClock& clock);

// A 32-byte key given as Base64url text; trailing "=" are tolerated.
Result<std::array<std::uint8_t, 32>> decode_key(std::string_view text);

}  // namespace ov::client
