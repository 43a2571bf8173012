#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "proto/base/result.hpp"
#include "proto/tls/crypto_provider.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::proto {

// The server-certificate check of every client configuration: the server's
// end-entity certificate must hash to `pinned`. Names, dates, chains and
// trust anchors play no part; the handshake signatures are still checked by
// the provider against the certificate's key.
class PinnedVerifier {
public:
    PinnedVerifier(Fingerprint pinned, std::shared_ptr<const CryptoProvider> provider)
        : pinned_(pinned), provider_(std::move(provider)) {}

    // Accepts exactly the pinned certificate; compares in constant time.
    Result<void> verify_server_certificate(std::span<const std::uint8_t> end_entity_der) const;

    const Fingerprint& pinned() const { return pinned_; }
    const CryptoProvider& provider() const { return *provider_; }

    // `PinnedVerifier { pinned: <hex>, provider: <provider> }`
    std::string debug() const;

private:
    Fingerprint pinned_;
    std::shared_ptr<const CryptoProvider> provider_;
};

}  // namespace ov::proto
