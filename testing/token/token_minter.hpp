#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ov::testing {

// A JWS compact token taken apart: each segment is the Base64url text exactly
// as it stands in the token. Tests edit segments to plant faults.
struct CompactToken {
    std::string header;
    std::string claims;
    std::string signature;

    std::string text() const { return header + "." + claims + "." + signature; }
};

// Mints "EdDSA" (Ed25519) JWS compact tokens over arbitrary claims, as the
// web service does, with its own fresh key pair. The secret half is wiped
// when the minter goes.
class TokenMinter {
public:
    static constexpr std::string_view default_header = R"({"alg":"EdDSA"})";

    TokenMinter();
    // The key pair that this Ed25519 seed gives, so that a signer can be kept
    // across runs.
    explicit TokenMinter(std::span<const std::uint8_t, 32> seed);
    ~TokenMinter();
    TokenMinter(TokenMinter&&) noexcept;
    TokenMinter& operator=(TokenMinter&&) noexcept;

    const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }

    // A well-formed token: header {"alg":"EdDSA"} and these claims.
    std::string mint(const nlohmann::json& claims) const;

    // Header and claims JSON texts used verbatim (duplicate members, wrong
    // types, trailing data...), encoded and signed.
    CompactToken mint_texts(std::string_view header_json, std::string_view claims_json) const;

    // Signs already encoded segments exactly as given, so that a token whose
    // segments carry padding or stray characters still holds a valid signature.
    CompactToken sign_segments(std::string header_segment, std::string claims_segment) const;

    std::array<std::uint8_t, 64> sign(std::string_view message) const;

private:
    struct Secret;

    std::array<std::uint8_t, 32> public_key_{};
    std::unique_ptr<Secret> secret_;
};

// The wall clock in seconds since 1970, as token expiries count it.
std::uint64_t unix_now();

std::string encode_segment(std::string_view text);
std::string encode_segment(std::span<const std::uint8_t> bytes);

// The claims of a session token that passes every check of a host with this
// remote ID, at times up to `exp` + 60.
struct SessionClaims {
    std::string sub = "user-7";
    std::string sid = "session-1";
    std::string tgt;
    std::string mode = "attended";
    std::uint64_t exp = 0;
    std::optional<std::string> lbl = "Ana";
    std::array<std::uint8_t, 32> vk{};
    // The host identity public key the session expects; left out when unset.
    std::optional<std::array<std::uint8_t, 32>> hk;

    nlohmann::json to_json() const;
};

}  // namespace ov::testing
