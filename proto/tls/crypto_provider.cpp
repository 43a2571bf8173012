#include "proto/tls/crypto_provider.hpp"

namespace ov::proto {
namespace {

// The library's defaults, TLS 1.3 alone; QUIC carries no TLS records, so the
// middlebox compatibility mode is off.
constexpr const char* tls13_priority = "NORMAL:-VERS-ALL:+VERS-TLS1.3:%DISABLE_TLS13_COMPAT_MODE";

Result<std::shared_ptr<const CryptoProvider>> build() {
    gnutls_priority_t raw = nullptr;
    if (int rc = gnutls_priority_init(&raw, tls13_priority, nullptr); rc < 0) {
        return gnutls::error("set up TLS 1.3 priorities", rc);
    }
    return std::make_shared<const CryptoProvider>(gnutls::Priority(raw));
}

}  // namespace

Result<std::shared_ptr<const CryptoProvider>> CryptoProvider::tls13() {
    // Never destroyed: the engine's threads may still make connections while
    // the process exits.
    static const auto* const provider = new Result<std::shared_ptr<const CryptoProvider>>(build());
    return *provider;
}

bool CryptoProvider::offers_quic_initial_suite() const {
    const unsigned int* ciphers = nullptr;
    const int count = gnutls_priority_cipher_list(priority_.get(), &ciphers);
    for (int i = 0; i < count; ++i) {
        if (ciphers[i] == GNUTLS_CIPHER_AES_128_GCM) return true;
    }
    return false;
}

std::string CryptoProvider::debug() const {
    return std::string("GnuTLS ") + gnutls_check_version(nullptr) + " (" + tls13_priority + ")";
}

}  // namespace ov::proto
