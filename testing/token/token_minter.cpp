/*
 * Signs test tokens with an Ed25519 key pair that is either random or derived from a seed. Claims
 * are turned into JSON text, header and claims are each base64url-encoded, and the signature is
 * made over the two encoded segments joined by a dot. Callers can enter at any of these stages.
 */
#include "testing/token/token_minter.hpp"

#include <sodium.h>

#include <chrono>
#include <stdexcept>

#include "client/token/base64url.hpp"

namespace ov::testing {

// Wipes the key when destroyed. Because it sits behind a unique_ptr, moving a minter hands over
// the pointer and leaves no second copy of the key.
struct TokenMinter::Secret {
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> bytes{};
    ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
};

TokenMinter::TokenMinter() : secret_(std::make_unique<Secret>()) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    crypto_sign_keypair(public_key_.data(), secret_->bytes.data());
}

// The same seed gives the same key pair on every run.
TokenMinter::TokenMinter(std::span<const std::uint8_t, 32> seed) : secret_(std::make_unique<Secret>()) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    crypto_sign_seed_keypair(public_key_.data(), secret_->bytes.data(), seed.data());
}

// Defaulted here, where Secret is a complete type, as unique_ptr needs that to delete it.
TokenMinter::~TokenMinter() = default;
TokenMinter::TokenMinter(TokenMinter&&) noexcept = default;
TokenMinter& TokenMinter::operator=(TokenMinter&&) noexcept = default;

std::string TokenMinter::mint(const nlohmann::json& claims) const {
    return mint_texts(default_header, claims.dump()).text();
}

// Neither text is parsed, so malformed JSON can be signed too.
CompactToken TokenMinter::mint_texts(std::string_view header_json, std::string_view claims_json) const {
    return sign_segments(encode_segment(header_json), encode_segment(claims_json));
}

CompactToken TokenMinter::sign_segments(std::string header_segment, std::string claims_segment) const {
    // Signed before the segments are moved out in the return.
    const auto signature = sign(header_segment + "." + claims_segment);
    return {std::move(header_segment), std::move(claims_segment), encode_segment(signature)};
}

std::array<std::uint8_t, 64> TokenMinter::sign(std::string_view message) const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_->bytes.data());
    return signature;
}

std::uint64_t unix_now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::string encode_segment(std::string_view text) {
    return client::base64url_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string encode_segment(std::span<const std::uint8_t> bytes) {
    return client::base64url_encode(bytes);
}

nlohmann::json SessionClaims::to_json() const {
    nlohmann::json claims = {
        {"sub", sub},       {"sid", sid},
        {"tgt", tgt},       {"mode", mode},
        {"exp", exp},       {"aud", "orvane-relay"},
        {"typ", "session"}, {"vk", encode_segment(vk)},
    };
    // An unset optional claim is left out altogether and does not appear as null.
    if (lbl) claims["lbl"] = *lbl;
    if (hk) claims["hk"] = encode_segment(*hk);
    return claims;
}

}  // namespace ov::testing
