#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::proto {

struct IdentityWithPem;

// The TLS identity of one host run: a fresh ECDSA P-256 key and a self-signed
// certificate for the DNS name "orvane". Never written to disk; the private
// key is wiped when the identity is dropped.
class Identity {
public:
    // A new key pair and certificate.
    static Result<Identity> generate();
    // The same, also giving the certificate and the PKCS#8 key as PEM text.
    static Result<IdentityWithPem> generate_with_pem();
    // An identity whose certificate was made elsewhere (PKCS#8 key DER and
    // certificate DER); nothing is checked here.
    static Identity from_parts(std::vector<std::uint8_t> key, std::vector<std::uint8_t> cert) {
        return Identity(std::move(key), std::move(cert));
    }

    Identity(const Identity&) = default;
    Identity& operator=(const Identity&) = default;
    Identity(Identity&&) = default;
    Identity& operator=(Identity&&) = default;
    ~Identity();

    // PKCS#8 DER of the private key.
    const std::vector<std::uint8_t>& key() const { return key_; }
    // DER of the certificate.
    const std::vector<std::uint8_t>& cert() const { return cert_; }

    Fingerprint fingerprint() const;

private:
    Identity(std::vector<std::uint8_t> key, std::vector<std::uint8_t> cert)
        : key_(std::move(key)), cert_(std::move(cert)) {}

    std::vector<std::uint8_t> key_;
    std::vector<std::uint8_t> cert_;
};

struct IdentityWithPem {
    Identity identity;
    std::string cert_pem;
    std::string key_pem;  // secret: wiped on destruction

    IdentityWithPem(Identity identity, std::string cert_pem, std::string key_pem)
        : identity(std::move(identity)), cert_pem(std::move(cert_pem)), key_pem(std::move(key_pem)) {}
    IdentityWithPem(IdentityWithPem&&) = default;
    IdentityWithPem& operator=(IdentityWithPem&&) = default;
    ~IdentityWithPem();
};

}  // namespace ov::proto
