/*
 * Turns two X25519 exchanges into a pair of directional keys and a short code that people can
 * compare. The host combines its identity and ephemeral secrets with the viewer's public key; the
 * viewer combines its one secret with the host's two public keys. Both then call derive with the
 * same inputs in the same order, so they reach the same output. Each end seals with the key the
 * other opens with.
 */
#include "proto/crypto/session_keys.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "proto/crypto/hkdf.hpp"
#include "proto/crypto/x25519.hpp"

namespace ov::proto {
namespace {

// Names the kind and version of this key schedule; both ends use these bytes.
constexpr std::string_view label = "orvane e2e v1";

Bytes bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct DerivedKeys {
    std::string code;
    SecretKey viewer_to_host;
    SecretKey host_to_viewer;
};

// dh1 must be the exchange with the host's identity key and dh2 the one with its ephemeral key;
// swapping them on one side gives unrelated keys.
DerivedKeys derive(const SecretKey& dh1, const SecretKey& dh2, std::string_view context,
                   const PublicKey& viewer_public, const PublicKey& host_ephemeral_public,
                   const PublicKey& host_identity_public) {
    SecretBytes<64> input_key;
    std::ranges::copy(dh1.bytes(), input_key.data());
    std::ranges::copy(dh2.bytes(), input_key.data() + 32);

    // The salt is the hash of label and then context. The label has a fixed length, so the
    // variable-length context can follow without a separator.
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> salt;
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    crypto_hash_sha256_update(&hash, bytes_of(label).data(), label.size());
    crypto_hash_sha256_update(&hash, bytes_of(context).data(), context.size());
    crypto_hash_sha256_final(&hash, salt.data());

    // Binds the output to all three public keys: 13 label bytes plus 3 * 32 make 109. The order of
    // the keys is part of the agreement between both ends.
    std::array<std::uint8_t, label.size() + 3 * 32> info;
    auto cursor = std::ranges::copy(bytes_of(label), info.begin()).out;
    for (const PublicKey* key : {&viewer_public, &host_ephemeral_public, &host_identity_public}) {
        cursor = std::ranges::copy(*key, cursor).out;
    }

    const SecretKey prk = hkdf_extract(salt, input_key.bytes());
    // Bytes 0 to 31 are the viewer-to-host key, 32 to 63 the host-to-viewer key and 64 to 67 feed
    // the code, so the displayed code reveals no key bytes.
    const SecretBytes<68> output = hkdf_expand<68>(prk, info);
    return {comparison_code(output.bytes().subspan<64, 4>()), SecretKey(output.bytes().subspan<0, 32>()),
            SecretKey(output.bytes().subspan<32, 32>())};
}

}  // namespace

Result<SessionKeys> host_keys(const SecretKey& identity_secret, const SecretKey& ephemeral_secret,
                              const PublicKey& viewer_public, std::string_view context) {
    auto dh1 = dh(identity_secret, viewer_public);
    if (!dh1) return std::move(dh1).error();
    auto dh2 = dh(ephemeral_secret, viewer_public);
    if (!dh2) return std::move(dh2).error();

    // The host's public keys are recomputed from its secrets, so they match the secrets used in
    // the exchanges above.
    DerivedKeys keys =
        derive(*dh1, *dh2, context, viewer_public, public_key(ephemeral_secret), public_key(identity_secret));
    return SessionKeys{std::move(keys.code), Sealer(std::move(keys.host_to_viewer)),
                       Opener(std::move(keys.viewer_to_host))};
}

Result<SessionKeys> viewer_keys(const SecretKey& viewer_secret, const PublicKey& host_identity_public,
                                const PublicKey& host_ephemeral_public, std::string_view context) {
    auto dh1 = dh(viewer_secret, host_identity_public);
    if (!dh1) return std::move(dh1).error();
    auto dh2 = dh(viewer_secret, host_ephemeral_public);
    if (!dh2) return std::move(dh2).error();

    DerivedKeys keys =
        derive(*dh1, *dh2, context, public_key(viewer_secret), host_ephemeral_public, host_identity_public);
    // Mirrors host_keys: the viewer seals with viewer_to_host and opens with host_to_viewer.
    return SessionKeys{std::move(keys.code), Sealer(std::move(keys.viewer_to_host)),
                       Opener(std::move(keys.host_to_viewer))};
}

std::string comparison_code(std::span<const std::uint8_t, 4> bytes) {
    const std::uint32_t number = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                 (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    const std::uint32_t n = number % 1'000'000;
    // Seven characters and the terminating null. Bytes 00 0F 42 41 are 1000001, which leaves 1 and
    // prints as 000 001.
    std::array<char, 8> text;
    std::snprintf(text.data(), text.size(), "%03u %03u", n / 1000, n % 1000);
    return text.data();
}

}  // namespace ov::proto
