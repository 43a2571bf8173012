#pragma once

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <memory>
#include <string>

#include "proto/base/error.hpp"

namespace ov::proto::gnutls {

// Owning handles for the GnuTLS objects the engine creates.
struct X509CrtDeleter {
    void operator()(gnutls_x509_crt_int* crt) const { gnutls_x509_crt_deinit(crt); }
};
struct X509PrivkeyDeleter {
    void operator()(gnutls_x509_privkey_int* key) const { gnutls_x509_privkey_deinit(key); }
};
struct CredentialsDeleter {
    void operator()(gnutls_certificate_credentials_st* cred) const {
        gnutls_certificate_free_credentials(cred);
    }
};
struct PriorityDeleter {
    void operator()(gnutls_priority_st* priority) const { gnutls_priority_deinit(priority); }
};
struct SessionDeleter {
    void operator()(gnutls_session_int* session) const { gnutls_deinit(session); }
};

using X509Crt = std::unique_ptr<gnutls_x509_crt_int, X509CrtDeleter>;
using X509Privkey = std::unique_ptr<gnutls_x509_privkey_int, X509PrivkeyDeleter>;
using Credentials = std::unique_ptr<gnutls_certificate_credentials_st, CredentialsDeleter>;
using Priority = std::unique_ptr<gnutls_priority_st, PriorityDeleter>;
using Session = std::unique_ptr<gnutls_session_int, SessionDeleter>;

// A buffer GnuTLS allocated for us; wiped before it is freed, since some hold keys.
class Datum {
public:
    Datum() = default;
    ~Datum();
    Datum(const Datum&) = delete;
    Datum& operator=(const Datum&) = delete;

    gnutls_datum_t* out() { return &datum_; }
    const unsigned char* data() const { return datum_.data; }
    std::size_t size() const { return datum_.size; }

private:
    gnutls_datum_t datum_{nullptr, 0};
};

// The error of a failed GnuTLS call: `what` above the library's own text.
Error error(std::string what, int code);

}  // namespace ov::proto::gnutls
