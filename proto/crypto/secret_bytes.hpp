#pragma once

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

namespace ov::proto {

// N bytes of secret key material. The bytes are overwritten with zeros when
// the value is dropped or moved from, compare in constant time, and never
// appear in a debug form.
template <std::size_t N>
class SecretBytes {
public:
    SecretBytes() noexcept { bytes_.fill(0); }
    explicit SecretBytes(std::span<const std::uint8_t, N> bytes) noexcept {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin());
    }

    SecretBytes(const SecretBytes&) noexcept = default;
    SecretBytes& operator=(const SecretBytes&) noexcept = default;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            other.wipe();
        }
        return *this;
    }
    ~SecretBytes() { wipe(); }

    static constexpr std::size_t size() { return N; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::span<const std::uint8_t, N> bytes() const { return bytes_; }
    std::span<std::uint8_t, N> writable() { return bytes_; }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b) {
        return sodium_memcmp(a.data(), b.data(), N) == 0;
    }

    friend std::ostream& operator<<(std::ostream& out, const SecretBytes&) { return out << "<redacted>"; }

private:
    void wipe() noexcept { sodium_memzero(bytes_.data(), N); }

    std::array<std::uint8_t, N> bytes_;
};

// An X25519 secret or a symmetric key.
using SecretKey = SecretBytes<32>;

// An X25519 public key (the u-coordinate).
using PublicKey = std::array<std::uint8_t, 32>;

}  // namespace ov::proto
