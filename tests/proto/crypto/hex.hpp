/*
 * Turns the hex and text literals of the crypto tests into bytes, and throws on a malformed
 * literal so that a typo cannot pass for a crypto failure.
 */
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ov::proto::test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    std::size_t length = 0;
    // No separators are skipped, and the length check demands one byte for every two digits: 64
    // digits must give exactly 32 bytes.
    if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
        length != bytes.size()) {
        throw std::invalid_argument("bad hex in test data");
    }
    return bytes;
}

// The bytes of a text, as a message to seal or a context to bind.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::array<std::uint8_t, 32> array32(std::string_view hex) {
    const auto bytes = from_hex(hex);
    if (bytes.size() != 32) throw std::invalid_argument("test key is not 32 bytes");
    std::array<std::uint8_t, 32> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

}  // namespace ov::proto::test
