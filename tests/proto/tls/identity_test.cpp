#include "proto/tls/identity.hpp"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov::proto {
namespace {

struct Tlv {
    std::uint8_t tag;
    std::span<const std::uint8_t> value;
    std::span<const std::uint8_t> rest;  // the bytes after this element
};

// Reads one DER element (short or long definite length).
Tlv read_tlv(std::span<const std::uint8_t> der) {
    if (der.size() < 2) throw std::runtime_error("truncated DER");
    std::size_t length = der[1];
    std::size_t header = 2;
    if (length & 0x80) {
        const std::size_t octets = length & 0x7f;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) length = length << 8 | der[2 + i];
        header += octets;
    }
    if (der.size() < header + length) throw std::runtime_error("truncated DER");
    return {der[0], der.subspan(header, length), der.subspan(header + length)};
}

// The two Time elements of the certificate's validity, as (tag, text).
std::vector<std::pair<std::uint8_t, std::string>> validity_times(std::span<const std::uint8_t> cert) {
    auto tbs = read_tlv(read_tlv(cert).value).value;  // Certificate -> tbsCertificate
    auto field = read_tlv(tbs);
    if (field.tag == 0xa0) field = read_tlv(field.rest);  // [0] version, then serial
    field = read_tlv(field.rest);                         // signature algorithm
    field = read_tlv(field.rest);                         // issuer
    field = read_tlv(field.rest);                         // validity
    EXPECT_EQ(field.tag, 0x30);
    std::vector<std::pair<std::uint8_t, std::string>> times;
    for (auto inner = field.value; !inner.empty();) {
        auto time = read_tlv(inner);
        times.emplace_back(time.tag, std::string(time.value.begin(), time.value.end()));
        inner = time.rest;
    }
    return times;
}

struct Crt {
    Crt() { gnutls_x509_crt_init(&raw); }
    ~Crt() { gnutls_x509_crt_deinit(raw); }
    gnutls_x509_crt_t raw = nullptr;
};

gnutls_datum_t datum(const std::vector<std::uint8_t>& bytes) {
    return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

std::vector<std::uint8_t> key_id_of_cert(gnutls_x509_crt_t crt) {
    std::vector<std::uint8_t> id(64);
    std::size_t size = id.size();
    EXPECT_EQ(gnutls_x509_crt_get_key_id(crt, GNUTLS_KEYID_USE_SHA256, id.data(), &size), 0);
    id.resize(size);
    return id;
}

TEST(Identity, CertificateHasTheProfileWhenParsedBack) {
    auto identity = Identity::generate();
    ASSERT_TRUE(identity.ok()) << identity.error().text();

    Crt crt;
    const auto der = datum(identity->cert());
    ASSERT_EQ(gnutls_x509_crt_import(crt.raw, &der, GNUTLS_X509_FMT_DER), 0);

    // Exactly one subject alternative name: the DNS name "orvane".
    std::vector<char> name(64);
    std::size_t size = name.size();
    ASSERT_EQ(gnutls_x509_crt_get_subject_alt_name(crt.raw, 0, name.data(), &size, nullptr),
              GNUTLS_SAN_DNSNAME);
    EXPECT_EQ(std::string(name.data(), size), "orvane");
    size = name.size();
    EXPECT_EQ(gnutls_x509_crt_get_subject_alt_name(crt.raw, 1, name.data(), &size, nullptr),
              GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE);

    unsigned int bits = 0;
    EXPECT_EQ(gnutls_x509_crt_get_pk_algorithm(crt.raw, &bits), GNUTLS_PK_ECDSA);
    gnutls_ecc_curve_t curve{};
    EXPECT_EQ(gnutls_x509_crt_get_pk_ecc_raw(crt.raw, &curve, nullptr, nullptr), 0);
    EXPECT_EQ(curve, GNUTLS_ECC_CURVE_SECP256R1);
    EXPECT_EQ(gnutls_x509_crt_get_signature_algorithm(crt.raw), GNUTLS_SIGN_ECDSA_SHA256);

    EXPECT_EQ(gnutls_x509_crt_get_activation_time(crt.raw), 157766400);    // 1975-01-01 00:00:00Z
    EXPECT_EQ(gnutls_x509_crt_get_expiration_time(crt.raw), 67090118400);  // 4096-01-01 00:00:00Z

    // Signed by its own key (the certificate is its own issuer).
    unsigned int status = 1;
    ASSERT_EQ(gnutls_x509_crt_verify(crt.raw, &crt.raw, 1, GNUTLS_VERIFY_DISABLE_CA_SIGN, &status), 0);
    EXPECT_EQ(status, 0u);
}

TEST(Identity, ValidityUsesUtcTimeFor1975AndGeneralizedTimeFor4096) {
    auto identity = Identity::generate();
    ASSERT_TRUE(identity.ok()) << identity.error().text();
    const auto times = validity_times(identity->cert());
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], (std::pair<std::uint8_t, std::string>{0x17, "750101000000Z"}));
    EXPECT_EQ(times[1], (std::pair<std::uint8_t, std::string>{0x18, "40960101000000Z"}));
}

TEST(Identity, KeyIsThePkcs8FormOfTheCertifiedKey) {
    auto identity = Identity::generate();
    ASSERT_TRUE(identity.ok()) << identity.error().text();
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_privkey_init(&key);
    const auto der = datum(identity->key());
    ASSERT_EQ(gnutls_x509_privkey_import_pkcs8(key, &der, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN),
              0);
    std::vector<std::uint8_t> key_id(64);
    std::size_t size = key_id.size();
    ASSERT_EQ(gnutls_x509_privkey_get_key_id(key, GNUTLS_KEYID_USE_SHA256, key_id.data(), &size), 0);
    key_id.resize(size);
    gnutls_x509_privkey_deinit(key);

    Crt crt;
    const auto cert = datum(identity->cert());
    ASSERT_EQ(gnutls_x509_crt_import(crt.raw, &cert, GNUTLS_X509_FMT_DER), 0);
    EXPECT_EQ(key_id, key_id_of_cert(crt.raw));
}

TEST(Identity, EachGenerationIsFreshAndItsFingerprintHashesTheCertificate) {
    auto first = Identity::generate();
    auto second = Identity::generate();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first->key(), second->key());
    EXPECT_NE(first->fingerprint(), second->fingerprint());
    EXPECT_EQ(first->fingerprint(), fingerprint(first->cert()));
}

TEST(Identity, PemTextsEncodeTheSameCertificateAndKey) {
    auto full = Identity::generate_with_pem();
    ASSERT_TRUE(full.ok()) << full.error().text();
    EXPECT_EQ(full->cert_pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
    EXPECT_EQ(full->key_pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);

    Crt crt;
    const gnutls_datum_t pem{reinterpret_cast<unsigned char*>(full->cert_pem.data()),
                             static_cast<unsigned>(full->cert_pem.size())};
    ASSERT_EQ(gnutls_x509_crt_import(crt.raw, &pem, GNUTLS_X509_FMT_PEM), 0);
    gnutls_datum_t der{};
    ASSERT_EQ(gnutls_x509_crt_export2(crt.raw, GNUTLS_X509_FMT_DER, &der), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(der.data, der.data + der.size), full->identity.cert());
    gnutls_free(der.data);

    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_privkey_init(&key);
    const gnutls_datum_t key_pem{reinterpret_cast<unsigned char*>(full->key_pem.data()),
                                 static_cast<unsigned>(full->key_pem.size())};
    ASSERT_EQ(
        gnutls_x509_privkey_import_pkcs8(key, &key_pem, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN), 0);
    gnutls_datum_t key_der{};
    ASSERT_EQ(
        gnutls_x509_privkey_export2_pkcs8(key, GNUTLS_X509_FMT_DER, nullptr, GNUTLS_PKCS_PLAIN, &key_der), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(key_der.data, key_der.data + key_der.size), full->identity.key());
    gnutls_free(key_der.data);
    gnutls_x509_privkey_deinit(key);
}

}  // namespace
}  // namespace ov::proto
