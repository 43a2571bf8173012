/*
 * Encrypts and authenticates messages under a nonce made from a running counter, so sender and
 * receiver must handle the same messages in the same order. The copying calls seal and open wrap
 * the in-place ones, which do the real work. Each object holds its own key and counter; the sealer
 * moves its counter before encrypting, the opener only after the tag has verified.
 */
#include "proto/crypto/sealing.hpp"

#include <sodium.h>

#include <array>
#include <limits>

#include "proto/crypto/sodium.hpp"

namespace ov::proto {
namespace {

constexpr std::size_t tag_size = crypto_aead_chacha20poly1305_ietf_ABYTES;
constexpr std::uint64_t last_counter = std::numeric_limits<std::uint64_t>::max();

using Nonce = std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES>;

// Counter 258 (0x0102) gives nonce[4] = 2 and nonce[5] = 1, with the other bytes zero.
Nonce nonce_for(std::uint64_t counter) {
    Nonce nonce{};
    for (std::size_t i = 0; i < 8; ++i) {
        nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    return nonce;
}

// A short message, a used-up counter and a failed tag all give this same error, so the caller
// cannot tell them apart.
Error tampered() {
    return Error("la sesión no se pudo verificar (posible manipulación)");
}

}  // namespace

Sealer::Sealer(SecretKey key, std::uint64_t counter) : key_(std::move(key)), counter_(counter) {
    ensure_sodium();
}

Result<std::vector<std::uint8_t>> Sealer::seal(std::span<const std::uint8_t> plaintext) {
    std::vector<std::uint8_t> sealed;
    // Leaves room for the tag, so the resize in seal_in_place does not reallocate.
    sealed.reserve(plaintext.size() + tag_size);
    sealed.assign(plaintext.begin(), plaintext.end());
    Result<void> done = seal_in_place(sealed, 0);
    if (!done.ok()) return std::move(done).error();
    return sealed;
}

Result<void> Sealer::seal_in_place(std::vector<std::uint8_t>& buffer, std::size_t offset) {
    // Stopping here keeps the counter from wrapping to 0 and using a nonce twice under one key.
    if (counter_ == last_counter) return Error("nonce exhausted");
    const Nonce nonce = nonce_for(counter_++);
    // The offset is tested first, because the subtraction would wrap if it lay beyond the end.
    if (offset > buffer.size() || buffer.size() - offset > crypto_aead_chacha20poly1305_ietf_MESSAGEBYTES_MAX)
        return Error("encryption failed");
    const std::size_t length = buffer.size() - offset;

    buffer.resize(buffer.size() + tag_size);
    // Taken only after the resize, which may move the storage.
    std::uint8_t* text = buffer.data() + offset;
    // Encrypts the text onto itself and writes the tag right behind it; no additional data is
    // authenticated.
    if (crypto_aead_chacha20poly1305_ietf_encrypt_detached(text, text + length, nullptr, text, length,
                                                           nullptr, 0, nullptr, nonce.data(),
                                                           key_.data()) != 0) {
        return Error("encryption failed");
    }
    return {};
}

Opener::Opener(SecretKey key, std::uint64_t counter) : key_(std::move(key)), counter_(counter) {
    ensure_sodium();
}

Result<std::vector<std::uint8_t>> Opener::open(std::span<const std::uint8_t> sealed) {
    std::vector<std::uint8_t> plaintext(sealed.begin(), sealed.end());
    Result<void> done = open_in_place(plaintext);
    if (!done.ok()) return std::move(done).error();
    return plaintext;
}

Result<void> Opener::open_in_place(std::vector<std::uint8_t>& sealed) {
    // A genuine sealer stops before using the last counter value, so nothing
    // sealed under it is genuine; refusing also keeps the counter from wrapping
    // to 0, which would accept a replay of the session's first message.
    if (sealed.size() < tag_size || counter_ == last_counter) return tampered();
    // Cannot wrap after the size check; a message of exactly 16 bytes is an empty plaintext with
    // its tag.
    const std::size_t length = sealed.size() - tag_size;
    const Nonce nonce = nonce_for(counter_);

    // The tag keeps the buffer non-empty, so libsodium gets a ciphertext
    // pointer even for an empty message.
    std::uint8_t* text = sealed.data();
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(text, nullptr, text, length, text + length,
                                                           nullptr, 0, nonce.data(), key_.data()) != 0) {
        return tampered();
    }
    sealed.resize(length);
    // Advances only on success, so a forged message does not put the opener out of step with the
    // sealer.
    ++counter_;
    return {};
}

}  // namespace ov::proto
