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

Nonce nonce_for(std::uint64_t counter) {
    Nonce nonce{};
    for (std::size_t i = 0; i < 8; ++i) {
        nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    }
    return nonce;
}

Error tampered() {
    return Error("la sesión no se pudo verificar (posible manipulación)");
}

}  // namespace

Sealer::Sealer(SecretKey key, std::uint64_t counter) : key_(std::move(key)), counter_(counter) {
    ensure_sodium();
}

Result<std::vector<std::uint8_t>> Sealer::seal(std::span<const std::uint8_t> plaintext) {
    if (counter_ == last_counter) return Error("nonce exhausted");
    const Nonce nonce = nonce_for(counter_++);
    if (plaintext.size() > crypto_aead_chacha20poly1305_ietf_MESSAGEBYTES_MAX)
        return Error("encryption failed");

    std::vector<std::uint8_t> sealed;
    sealed.reserve(plaintext.size() + tag_size);
    sealed.assign(plaintext.begin(), plaintext.end());
    sealed.resize(plaintext.size() + tag_size);
    std::uint8_t* text = sealed.data();
    if (crypto_aead_chacha20poly1305_ietf_encrypt_detached(text, text + plaintext.size(), nullptr, text,
                                                           plaintext.size(), nullptr, 0, nullptr,
                                                           nonce.data(), key_.data()) != 0) {
        return Error("encryption failed");
    }
    return sealed;
}

Opener::Opener(SecretKey key, std::uint64_t counter) : key_(std::move(key)), counter_(counter) {
    ensure_sodium();
}

Result<std::vector<std::uint8_t>> Opener::open(std::span<const std::uint8_t> sealed) {
    // A genuine sealer stops before using the last counter value, so nothing
    // sealed under it is genuine; refusing also keeps the counter from wrapping
    // to 0, which would accept a replay of the session's first message.
    if (sealed.size() < tag_size || counter_ == last_counter) return tampered();
    const std::size_t length = sealed.size() - tag_size;
    const Nonce nonce = nonce_for(counter_);

    std::vector<std::uint8_t> plaintext(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(length));
    // libsodium wants a ciphertext pointer even for an empty message, which an
    // empty vector may not have.
    const std::uint8_t* ciphertext = length == 0 ? sealed.data() : plaintext.data();
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(plaintext.data(), nullptr, ciphertext, length,
                                                           sealed.data() + length, nullptr, 0, nonce.data(),
                                                           key_.data()) != 0) {
        return tampered();
    }
    ++counter_;
    return plaintext;
}

}  // namespace ov::proto
