/*
 * Builds HKDF's two steps on one HMAC routine that takes its message in parts, so callers need not
 * join them in a buffer first. Extract is a single HMAC keyed by the salt; expand chains HMACs
 * keyed by the extracted key until the output span is full.
 */
#include "proto/crypto/hkdf.hpp"

#include <sodium.h>

#include <algorithm>

#include "proto/crypto/sodium.hpp"

namespace ov::proto {

SecretKey hmac_sha256(Bytes key, std::initializer_list<Bytes> parts) {
    ensure_sodium();
    crypto_auth_hmacsha256_state state;
    // An empty key (HKDF's absent salt) may come without a pointer, which
    // libsodium does not accept.
    static constexpr std::uint8_t no_key = 0;
    crypto_auth_hmacsha256_init(&state, key.empty() ? &no_key : key.data(), key.size());
    for (Bytes part : parts) crypto_auth_hmacsha256_update(&state, part.data(), part.size());
    SecretKey mac;
    crypto_auth_hmacsha256_final(&state, mac.data());
    // The state is derived from the key, so it is wiped like the key itself.
    sodium_memzero(&state, sizeof state);
    return mac;
}

SecretKey hkdf_extract(Bytes salt, Bytes input_key) {
    return hmac_sha256(salt, {input_key});
}

namespace detail {

void hkdf_expand_into(const SecretKey& prk, Bytes info, std::span<std::uint8_t> out) {
    SecretKey block;
    std::size_t block_size = 0;  // T(0) is empty
    // The one-byte counter starts at 1 and allows 255 blocks, which is why hkdf_expand caps N at
    // 8160.
    for (std::uint8_t index = 1; !out.empty(); ++index) {
        const std::uint8_t counter[] = {index};
        // Each block hashes the one before it, then info and the counter; the first round passes
        // zero bytes of block. For 68 bytes of output the rounds copy 32, 32 and 4.
        block = hmac_sha256(prk.bytes(), {block.bytes().first(block_size), info, counter});
        block_size = block.size();
        const std::size_t taken = std::min(out.size(), block_size);
        std::copy_n(block.data(), taken, out.begin());
        out = out.subspan(taken);
    }
}

}  // namespace detail
}  // namespace ov::proto
