/*
 * Builds the TLS configurations for both ends of a QUIC connection and opens sessions from them.
 * Both start from the same basis, a provider and fresh credentials; the client then adds a pinned
 * verifier, while the server loads its certificate and key. Each new_session call runs the shared
 * setup and wraps the result in a TlsSession, whose verifier argument decides which handshake
 * check is installed.
 */
#include "proto/tls/quic_tls_config.hpp"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

namespace ov::proto {
namespace {

// What both roles' configurations start from: a provider that can protect
// QUIC Initial packets and certificate credentials of their own.
struct ConfigBasis {
    std::shared_ptr<const CryptoProvider> provider;
    gnutls::Credentials credentials;
};

Result<ConfigBasis> config_basis() {
    auto provider = CryptoProvider::tls13();
    if (!provider.ok()) return std::move(provider).error();
    // Tested before the credentials are allocated, so a provider that cannot protect Initial
    // packets fails at configuration time and not at the first connection.
    if (!(*provider)->offers_quic_initial_suite()) {
        return Error("the TLS provider offers no cipher suite for QUIC Initial packets");
    }
    gnutls_certificate_credentials_t raw = nullptr;
    if (int rc = gnutls_certificate_allocate_credentials(&raw); rc < 0) {
        return gnutls::error("allocate certificate credentials", rc);
    }
    return ConfigBasis{std::move(*provider), gnutls::Credentials(raw)};
}

// Borrows the bytes without copying, so they must outlive the datum. The cast is needed because
// gnutls_datum_t has a non-const pointer; the datums made here go in as const inputs.
gnutls_datum_t datum_of(std::span<const std::uint8_t> bytes) {
    return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size())};
}

// The steps both roles share: QUIC glue, priorities, credentials, ALPN.
Result<gnutls::Session> new_quic_session(unsigned int flags, bool server, const CryptoProvider& provider,
                                         gnutls_certificate_credentials_t credentials,
                                         std::span<const std::uint8_t> alpn) {
    gnutls_session_t raw = nullptr;
    // QUIC has no EndOfEarlyData message, hence the last flag. Without tickets there is nothing to
    // resume from, so each connection runs a full handshake.
    if (int rc = gnutls_init(&raw, flags | GNUTLS_NO_TICKETS | GNUTLS_NO_END_OF_EARLY_DATA); rc < 0) {
        return gnutls::error("create TLS session", rc);
    }
    // Ownership passes to the handle here, so the error returns below free the session; raw stays
    // usable as a plain alias.
    gnutls::Session session(raw);
    const int glued = server ? ngtcp2_crypto_gnutls_configure_server_session(raw)
                             : ngtcp2_crypto_gnutls_configure_client_session(raw);
    if (glued != 0) return Error("wire the TLS session into QUIC");
    int rc = gnutls_priority_set(raw, provider.priority());
    // GnuTLS keeps this pointer and makes no copy, so the configuration that owns the credentials
    // must outlive its sessions.
    if (rc >= 0) rc = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials);
    if (rc >= 0) {
        const gnutls_datum_t protocol = datum_of(alpn);
        rc = gnutls_alpn_set_protocols(raw, &protocol, 1, GNUTLS_ALPN_MANDATORY);
    }
    if (rc < 0) return gnutls::error("configure TLS session", rc);
    return session;
}

}  // namespace

std::span<const std::uint8_t> alpn_bytes(std::string_view name) {
    // The span points into the caller's storage, which must outlive it, and holds the bare name
    // without a length prefix: "abc" gives 3 bytes.
    return {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
}

ClientConfig::ClientConfig(std::shared_ptr<const CryptoProvider> provider, gnutls::Credentials credentials,
                           std::shared_ptr<const PinnedVerifier> verifier, std::vector<std::uint8_t> alpn,
                           std::shared_ptr<const TransportConfig> transport)
    : provider_(std::move(provider)),
      credentials_(std::move(credentials)),
      verifier_(std::move(verifier)),
      alpn_(std::move(alpn)),
      transport_(std::move(transport)) {}

Result<std::unique_ptr<TlsSession>> ClientConfig::new_session(std::string_view server_name) const {
    // One key share, for the first group: our servers choose that group, so a
    // second share would only cost a key generation per handshake.
    auto session =
        new_quic_session(GNUTLS_CLIENT | GNUTLS_KEY_SHARE_TOP, false, *provider_, credentials_.get(), alpn_);
    if (!session.ok()) return std::move(session).error();
    // The name goes out in the server name extension. The pinned check does not look at it, so a
    // wrong name alone does not make that check fail.
    if (int rc =
            gnutls_server_name_set(session->get(), GNUTLS_NAME_DNS, server_name.data(), server_name.size());
        rc < 0) {
        return gnutls::error("set server name", rc);
    }
    // The constructor is private and open to this class as a friend, which std::make_unique is
    // not, hence the plain new. The non-null verifier makes the session check the server's
    // certificate.
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(*session), alpn_, verifier_));
}

ServerConfig::ServerConfig(std::shared_ptr<const CryptoProvider> provider, gnutls::Credentials credentials,
                           std::vector<std::uint8_t> alpn, std::shared_ptr<const TransportConfig> transport)
    : provider_(std::move(provider)),
      credentials_(std::move(credentials)),
      alpn_(std::move(alpn)),
      transport_(std::move(transport)) {}

Result<std::unique_ptr<TlsSession>> ServerConfig::new_session() const {
    auto session = new_quic_session(GNUTLS_SERVER, true, *provider_, credentials_.get(), alpn_);
    if (!session.ok()) return std::move(session).error();
    gnutls_certificate_server_set_request(session->get(), GNUTLS_CERT_IGNORE);
    // Early data stays refused: the session is made without GNUTLS_ENABLE_EARLY_DATA.
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(*session), alpn_, nullptr));
}

Result<std::shared_ptr<const ClientConfig>> client_config(const Fingerprint& pinned,
                                                          std::span<const std::uint8_t> alpn,
                                                          std::shared_ptr<const TransportConfig> transport) {
    // No trust anchors at all in the credentials: the pinned verifier is the only check.
    auto basis = config_basis();
    if (!basis.ok()) return std::move(basis).error();
    // The provider is copied here and again below, not moved, so verifier and configuration share
    // one instance.
    auto verifier = std::make_shared<const PinnedVerifier>(pinned, basis->provider);
    return std::make_shared<const ClientConfig>(
        basis->provider, std::move(basis->credentials), std::move(verifier),
        std::vector<std::uint8_t>(alpn.begin(), alpn.end()), std::move(transport));
}

Result<std::shared_ptr<const ServerConfig>> server_config(const Identity& identity,
                                                          std::span<const std::uint8_t> alpn,
                                                          std::shared_ptr<const TransportConfig> transport) {
    auto basis = config_basis();
    if (!basis.ok()) return std::move(basis).error();

    const gnutls_datum_t cert = datum_of(identity.cert());
    const gnutls_datum_t key = datum_of(identity.key());
    // The key is unencrypted PKCS#8, so there is no password. Identity::from_parts checks nothing,
    // so bytes that do not parse are first refused here.
    if (int rc = gnutls_certificate_set_x509_key_mem2(basis->credentials.get(), &cert, &key,
                                                      GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN);
        rc < 0) {
        return gnutls::error("load the identity's certificate and key", rc);
    }
    return std::make_shared<const ServerConfig>(basis->provider, std::move(basis->credentials),
                                                std::vector<std::uint8_t>(alpn.begin(), alpn.end()),
                                                std::move(transport));
}

}  // namespace ov::proto
