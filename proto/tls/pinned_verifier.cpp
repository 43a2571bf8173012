/*
 * Hashes the server's certificate and refuses it unless the result equals the pinned fingerprint.
 */
#include "proto/tls/pinned_verifier.hpp"

#include <sodium.h>

namespace ov::proto {

Result<void> PinnedVerifier::verify_server_certificate(std::span<const std::uint8_t> end_entity_der) const {
    const Fingerprint presented = fingerprint(end_entity_der);
    // Both operands are Fingerprints, so one size serves for both; zero means equal.
    if (sodium_memcmp(presented.data(), pinned_.data(), pinned_.size()) != 0) {
        return Error("certificate fingerprint mismatch");
    }
    return {};
}

std::string PinnedVerifier::debug() const {
    return "PinnedVerifier { pinned: " + to_hex(pinned_) + ", provider: " + provider_->debug() + " }";
}

}  // namespace ov::proto
