#pragma once

#include <gnutls/gnutls.h>

#include <memory>
#include <string>

#include "proto/base/result.hpp"
#include "proto/tls/gnutls_handles.hpp"

namespace ov::proto {

// The TLS library's default algorithms restricted to TLS 1.3: what every
// engine configuration negotiates with and verifies signatures by.
class CryptoProvider {
public:
    // The process-wide provider, built on first use and shared.
    static Result<std::shared_ptr<const CryptoProvider>> tls13();

    gnutls_priority_t priority() const { return priority_.get(); }

    // True when QUIC's Initial packets can be protected (TLS_AES_128_GCM_SHA256).
    bool offers_quic_initial_suite() const;

    std::string debug() const;

    explicit CryptoProvider(gnutls::Priority priority) : priority_(std::move(priority)) {}

private:
    gnutls::Priority priority_;
};

}  // namespace ov::proto
