#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "proto/crypto/secret_bytes.hpp"

namespace ov::proto {

using Bytes = std::span<const std::uint8_t>;

// HMAC-SHA256 under `key` over the concatenation of `parts`.
SecretKey hmac_sha256(Bytes key, std::initializer_list<Bytes> parts);

// HKDF-SHA256 (RFC 5869): the pseudorandom key of `salt` and `input_key`.
SecretKey hkdf_extract(Bytes salt, Bytes input_key);

namespace detail {
void hkdf_expand_into(const SecretKey& prk, Bytes info, std::span<std::uint8_t> out);
}

// HKDF-SHA256 (RFC 5869): N bytes of output keying material.
template <std::size_t N>
SecretBytes<N> hkdf_expand(const SecretKey& prk, Bytes info) {
    static_assert(N > 0 && N <= 255 * 32, "HKDF-SHA256 yields 1 to 8160 bytes");
    SecretBytes<N> out;
    detail::hkdf_expand_into(prk, info, out.writable());
    return out;
}

}  // namespace ov::proto
