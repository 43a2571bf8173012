#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/tls/crypto_provider.hpp"
#include "proto/tls/fingerprint.hpp"
#include "proto/tls/identity.hpp"
#include "proto/tls/pinned_verifier.hpp"
#include "proto/tls/tls_session.hpp"
#include "proto/tls/transport_config.hpp"

namespace ov::proto {

// How the dialling side of a QUIC connection authenticates: TLS 1.3 only,
// one application protocol, no client certificate, and the server's
// certificate pinned by its fingerprint. Immutable; shared between threads.
class ClientConfig {
public:
    ClientConfig(std::shared_ptr<const CryptoProvider> provider, gnutls::Credentials credentials,
                 std::shared_ptr<const PinnedVerifier> verifier, std::vector<std::uint8_t> alpn,
                 std::shared_ptr<const TransportConfig> transport);

    // A TLS session for one connection to `server_name`.
    Result<std::unique_ptr<TlsSession>> new_session(std::string_view server_name) const;

    const PinnedVerifier& verifier() const { return *verifier_; }
    const TransportConfig& transport() const { return *transport_; }

private:
    std::shared_ptr<const CryptoProvider> provider_;
    gnutls::Credentials credentials_;
    std::shared_ptr<const PinnedVerifier> verifier_;
    std::vector<std::uint8_t> alpn_;
    std::shared_ptr<const TransportConfig> transport_;
};

// How the accepting side presents itself: TLS 1.3 only, the identity's
// certificate alone, one application protocol, no client certificate asked,
// no session tickets, no early data. Immutable; shared between threads.
class ServerConfig {
public:
    ServerConfig(std::shared_ptr<const CryptoProvider> provider, gnutls::Credentials credentials,
                 std::vector<std::uint8_t> alpn, std::shared_ptr<const TransportConfig> transport);

    // A TLS session for one accepted connection.
    Result<std::unique_ptr<TlsSession>> new_session() const;

    const TransportConfig& transport() const { return *transport_; }

private:
    std::shared_ptr<const CryptoProvider> provider_;
    gnutls::Credentials credentials_;
    std::vector<std::uint8_t> alpn_;
    std::shared_ptr<const TransportConfig> transport_;
};

// `transport` replaces the standard settings (tests shorten the timers).
Result<std::shared_ptr<const ClientConfig>> client_config(
    const Fingerprint& pinned, std::span<const std::uint8_t> alpn,
    std::shared_ptr<const TransportConfig> transport = transport_config());

Result<std::shared_ptr<const ServerConfig>> server_config(
    const Identity& identity, std::span<const std::uint8_t> alpn,
    std::shared_ptr<const TransportConfig> transport = transport_config());

// The application protocol names as bytes.
std::span<const std::uint8_t> alpn_bytes(std::string_view name);

}  // namespace ov::proto
