#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/crypto/secret_bytes.hpp"

namespace ov::proto {

// Seals the messages of one direction of a session with ChaCha20-Poly1305.
// The nonce of message c is four zero bytes and then c as a little-endian
// u64; it is never sent. Move-only: it belongs to the task that writes.
class Sealer {
public:
    explicit Sealer(SecretKey key, std::uint64_t counter = 0);

    Sealer(Sealer&&) noexcept = default;
    Sealer& operator=(Sealer&&) noexcept = default;
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;

    // Ciphertext followed by the 16-byte tag, in one new buffer.
    Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plaintext);

    // Seals the bytes of `buffer` from `offset` on where they lie and appends
    // the tag; the bytes before `offset` stay as they are.
    Result<void> seal_in_place(std::vector<std::uint8_t>& buffer, std::size_t offset);

    // Number of the next message to seal.
    std::uint64_t counter() const { return counter_; }

private:
    SecretKey key_;
    std::uint64_t counter_;
};

// Opens the messages of one direction of a session, strictly in order.
// Move-only: it belongs to the task that reads.
class Opener {
public:
    explicit Opener(SecretKey key, std::uint64_t counter = 0);

    Opener(Opener&&) noexcept = default;
    Opener& operator=(Opener&&) noexcept = default;
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

    // The plaintext, in one new buffer. A failure leaves the counter as it was.
    Result<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> sealed);

    // Opens `sealed` where it lies: afterwards it holds the plaintext. A
    // failure leaves the counter as it was and the buffer's content undefined.
    Result<void> open_in_place(std::vector<std::uint8_t>& sealed);

    // Number of the next message expected.
    std::uint64_t counter() const { return counter_; }

private:
    SecretKey key_;
    std::uint64_t counter_;
};

}  // namespace ov::proto
