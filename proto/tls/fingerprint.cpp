/*
 * Computes a certificate's SHA-256 and converts such digests to and from hex text. What to_hex
 * writes for a digest reads back through parse_fingerprint to the same 32 bytes.
 */
#include "proto/tls/fingerprint.hpp"

#include <sodium.h>

#include <optional>
#include <vector>

namespace ov::proto {
namespace {

std::optional<std::uint8_t> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

Fingerprint fingerprint(std::span<const std::uint8_t> cert_der) {
    static_assert(crypto_hash_sha256_BYTES == std::tuple_size_v<Fingerprint>);
    Fingerprint digest{};
    crypto_hash_sha256(digest.data(), cert_der.data(), cert_der.size());
    return digest;
}

Result<Fingerprint> parse_fingerprint(std::string_view text) {
    // Digits are collected first and counted afterwards, so AB:CD and abcd give the same nibbles.
    // Letters a to f inside a label count too: "sha256:" adds a, 2, 5 and 6, so 64 real digits
    // become 68 and are refused.
    std::vector<std::uint8_t> nibbles;
    nibbles.reserve(text.size());
    for (char c : text) {
        if (auto value = hex_value(c)) nibbles.push_back(*value);
    }
    if (nibbles.size() % 2 != 0) {
        return Error("fingerprint is not hex", Error("Odd number of digits"));
    }
    Fingerprint out{};
    if (nibbles.size() != 2 * out.size()) return Error("fingerprint must be 32 bytes (SHA-256)");
    for (std::size_t i = 0; i < out.size(); ++i) {
        // High digit first: a and 3 give 10 << 4 | 3, which is 163.
        out[i] = static_cast<std::uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    }
    return out;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

}  // namespace ov::proto
