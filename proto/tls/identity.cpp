/*
 * Makes a fresh key pair and a certificate signed with it, then exports both as DER and PEM. The
 * stages run in order, key, certificate around that key, exports, and the first failure ends the
 * run with the library's error. The plain generate() runs the same stages and drops the PEM text.
 * Handles free the GnuTLS objects on each return path, and buffers that held key bytes are wiped
 * on destruction.
 */
#include "proto/tls/identity.hpp"

#include <sodium.h>

#include <array>
#include <chrono>

#include "proto/tls/gnutls_handles.hpp"

namespace ov::proto {
namespace {

using namespace std::chrono;

constexpr std::string_view subject_dns_name = "orvane";

time_t seconds_since_epoch(year_month_day day) {
    // sys_days counts whole days since 1970 and sys_seconds scales them: 1 January 1975 is day
    // 1826, so the result is 1826 * 86400 = 157766400.
    return static_cast<time_t>(sys_seconds{sys_days{day}}.time_since_epoch().count());
}

std::vector<std::uint8_t> to_bytes(const gnutls::Datum& datum) {
    return {datum.data(), datum.data() + datum.size()};
}

std::string to_text(const gnutls::Datum& datum) {
    return {reinterpret_cast<const char*>(datum.data()), datum.size()};
}

template <class T>
void wipe(T& buffer) {
    if (!buffer.empty()) sodium_memzero(buffer.data(), buffer.size());
}

Result<gnutls::X509Privkey> generate_key() {
    gnutls_x509_privkey_t raw = nullptr;
    if (int rc = gnutls_x509_privkey_init(&raw); rc < 0) return gnutls::error("allocate private key", rc);
    gnutls::X509Privkey key(raw);
    // The macro packs the curve itself into the bits argument, so the call names P-256 rather than
    // a key size to be matched to a curve.
    int rc = gnutls_x509_privkey_generate2(key.get(), GNUTLS_PK_ECDSA,
                                           GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0, nullptr, 0);
    if (rc < 0) return gnutls::error("generate P-256 key", rc);
    return key;
}

Result<gnutls::X509Crt> self_signed_certificate(gnutls_x509_privkey_t key) {
    gnutls_x509_crt_t raw = nullptr;
    if (int rc = gnutls_x509_crt_init(&raw); rc < 0) return gnutls::error("allocate certificate", rc);
    gnutls::X509Crt crt(raw);

    std::array<std::uint8_t, 16> serial{};
    randombytes_buf(serial.data(), serial.size());
    // DER integers are two's complement, so a first byte of 0x9c would read as negative; the mask
    // turns it into 0x1c.
    serial[0] &= 0x7f;  // a positive INTEGER

    const auto not_before = seconds_since_epoch(year{1975} / January / 1);
    const auto not_after = seconds_since_epoch(year{4096} / January / 1);

    int rc = gnutls_x509_crt_set_version(crt.get(), 3);
    // Each step runs only while rc is non-negative, so the first failure skips the rest and its
    // code reaches the check below.
    if (rc >= 0) rc = gnutls_x509_crt_set_key(crt.get(), key);
    if (rc >= 0) rc = gnutls_x509_crt_set_serial(crt.get(), serial.data(), serial.size());
    if (rc >= 0) {
        rc = gnutls_x509_crt_set_dn_by_oid(crt.get(), GNUTLS_OID_X520_COMMON_NAME, 0, subject_dns_name.data(),
                                           subject_dns_name.size());
    }
    if (rc >= 0) {
        rc = gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_DNSNAME, subject_dns_name.data(),
                                                  subject_dns_name.size(), GNUTLS_FSAN_SET);
    }
    if (rc >= 0) rc = gnutls_x509_crt_set_activation_time(crt.get(), not_before);
    if (rc >= 0) rc = gnutls_x509_crt_set_expiration_time(crt.get(), not_after);
    if (rc < 0) return gnutls::error("fill certificate", rc);

    // Signing comes last because the signature covers the fields set above. Passing crt as its own
    // issuer makes issuer and subject the same name.
    if (rc = gnutls_x509_crt_sign2(crt.get(), crt.get(), key, GNUTLS_DIG_SHA256, 0); rc < 0) {
        return gnutls::error("self-sign certificate", rc);
    }
    return crt;
}

}  // namespace

Identity::~Identity() {
    wipe(key_);
}

IdentityWithPem::~IdentityWithPem() {
    wipe(key_pem);
}

Result<Identity> Identity::generate() {
    auto full = generate_with_pem();
    if (!full.ok()) return std::move(full).error();
    // Only the identity is moved out; full still owns the PEM key, which its destructor wipes on
    // return.
    return std::move(full->identity);
}

Result<IdentityWithPem> Identity::generate_with_pem() {
    auto key = generate_key();
    if (!key.ok()) return std::move(key).error();
    auto crt = self_signed_certificate(key->get());
    if (!crt.ok()) return std::move(crt).error();

    gnutls::Datum cert_der, cert_pem, key_der, key_pem;
    int rc = gnutls_x509_crt_export2(crt->get(), GNUTLS_X509_FMT_DER, cert_der.out());
    if (rc >= 0) rc = gnutls_x509_crt_export2(crt->get(), GNUTLS_X509_FMT_PEM, cert_pem.out());
    if (rc >= 0) {
        rc = gnutls_x509_privkey_export2_pkcs8(key->get(), GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN,
                                               key_der.out());
    }
    if (rc >= 0) {
        rc = gnutls_x509_privkey_export2_pkcs8(key->get(), GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN,
                                               key_pem.out());
    }
    if (rc < 0) return gnutls::error("export identity", rc);

    return IdentityWithPem(Identity(to_bytes(key_der), to_bytes(cert_der)), to_text(cert_pem),
                           to_text(key_pem));
}

Fingerprint Identity::fingerprint() const {
    return proto::fingerprint(cert_);
}

}  // namespace ov::proto
