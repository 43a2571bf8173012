#include "proto/tls/tls_session.hpp"

#include <algorithm>
#include <span>

namespace ov::proto {

TlsSession::TlsSession(gnutls::Session session, std::vector<std::uint8_t> alpn,
                       std::shared_ptr<const PinnedVerifier> verifier)
    : session_(std::move(session)), alpn_(std::move(alpn)), verifier_(std::move(verifier)) {
    ref_.get_conn = &TlsSession::get_conn;
    ref_.user_data = this;
    gnutls_session_set_ptr(session_.get(), &ref_);
    if (verifier_) {
        gnutls_session_set_verify_function(session_.get(), &TlsSession::verify_server);
    } else {
        gnutls_handshake_set_hook_function(session_.get(), GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_POST,
                                           &TlsSession::check_client_hello);
    }
}

ngtcp2_conn* TlsSession::get_conn(ngtcp2_crypto_conn_ref* ref) {
    return static_cast<TlsSession*>(ref->user_data)->conn_;
}

TlsSession& TlsSession::of(gnutls_session_t session) {
    auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
    return *static_cast<TlsSession*>(ref->user_data);
}

bool TlsSession::agreed_on_alpn() const {
    gnutls_datum_t selected{};
    if (gnutls_alpn_get_selected_protocol(session_.get(), &selected) < 0) return false;
    return std::equal(alpn_.begin(), alpn_.end(), selected.data, selected.data + selected.size);
}

// GnuTLS has already checked that the server signed the handshake with the
// key of the certificate it presented; what is left is whether that
// certificate is the pinned one. The server's ALPN choice is known by now.
int TlsSession::verify_server(gnutls_session_t session) {
    TlsSession& self = of(session);
    if (!self.agreed_on_alpn()) {
        self.refusal_ = Error("no application protocol agreed");
        return GNUTLS_E_NO_APPLICATION_PROTOCOL;
    }
    unsigned int count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
    if (chain == nullptr || count == 0) {
        self.refusal_ = Error("server presented no certificate");
        return GNUTLS_E_CERTIFICATE_ERROR;
    }
    auto verdict = self.verifier_->verify_server_certificate(std::span(chain[0].data, chain[0].size));
    if (!verdict.ok()) {
        self.refusal_ = verdict.error();
        return GNUTLS_E_CERTIFICATE_ERROR;
    }
    return 0;
}

// A ClientHello without ALPN passes GnuTLS's mandatory-ALPN rule, so the
// server insists here that the one protocol was agreed.
int TlsSession::check_client_hello(gnutls_session_t session, unsigned int, unsigned int, unsigned int,
                                   const gnutls_datum_t*) {
    TlsSession& self = of(session);
    if (self.agreed_on_alpn()) return 0;
    self.refusal_ = Error("no application protocol agreed");
    return GNUTLS_E_NO_APPLICATION_PROTOCOL;
}

}  // namespace ov::proto
