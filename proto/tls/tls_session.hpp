#pragma once

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "proto/base/error.hpp"
#include "proto/tls/gnutls_handles.hpp"
#include "proto/tls/pinned_verifier.hpp"

namespace ov::proto {

// One TLS session wired for QUIC: the handshake runs inside the QUIC
// connection it is attached to. Made by a client or server configuration.
// It must not move once made (GnuTLS keeps a pointer to it).
class TlsSession {
public:
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    gnutls_session_t native() const { return session_.get(); }

    // The QUIC connection whose handshake this session performs.
    void attach(ngtcp2_conn* conn) { conn_ = conn; }

    // Why this side refused the peer during the handshake, if it did
    // ("certificate fingerprint mismatch", "no application protocol agreed").
    const std::optional<Error>& refusal() const { return refusal_; }

private:
    friend class ClientConfig;
    friend class ServerConfig;

    TlsSession(gnutls::Session session, std::vector<std::uint8_t> alpn,
               std::shared_ptr<const PinnedVerifier> verifier);

    static ngtcp2_conn* get_conn(ngtcp2_crypto_conn_ref* ref);
    static TlsSession& of(gnutls_session_t session);
    static int verify_server(gnutls_session_t session);
    static int check_client_hello(gnutls_session_t session, unsigned int type, unsigned int when,
                                  unsigned int incoming, const gnutls_datum_t* message);

    bool agreed_on_alpn() const;

    gnutls::Session session_;
    std::vector<std::uint8_t> alpn_;
    std::shared_ptr<const PinnedVerifier> verifier_;
    ngtcp2_crypto_conn_ref ref_{};
    ngtcp2_conn* conn_ = nullptr;
    std::optional<Error> refusal_;
};

}  // namespace ov::proto
