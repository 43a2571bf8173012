// A server is known by its pinned certificate only if it also holds the
// certificate's private key: showing a copied certificate is not enough.
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "proto/tls/gnutls_handles.hpp"
#include "tests/client/net/quic_fixture.hpp"

namespace ov::client::testing {
namespace {

gnutls_datum_t datum_of(const std::vector<std::uint8_t>& bytes) {
    return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size())};
}

// A server configuration that shows `shown`'s certificate but signs its
// handshakes with `signer`'s private key.
std::shared_ptr<const proto::ServerConfig> server_showing(const proto::Identity& shown,
                                                          const proto::Identity& signer) {
    gnutls_certificate_credentials_t raw = nullptr;
    if (gnutls_certificate_allocate_credentials(&raw) < 0) throw std::runtime_error("no credentials");
    proto::gnutls::Credentials credentials(raw);
    // GnuTLS refuses a key that does not belong to its certificate unless told
    // not to look: only an impostor would want that.
    gnutls_certificate_set_flags(raw, GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);
    const gnutls_datum_t cert = datum_of(shown.cert());
    const gnutls_datum_t key = datum_of(signer.key());
    if (int rc = gnutls_certificate_set_x509_key_mem2(raw, &cert, &key, GNUTLS_X509_FMT_DER, nullptr,
                                                      GNUTLS_PKCS_PLAIN);
        rc < 0) {
        throw std::runtime_error(std::string("load certificate and key: ") + gnutls_strerror(rc));
    }
    const auto alpn = proto::alpn_bytes(peer_alpn);
    return std::make_shared<const proto::ServerConfig>(
        must(proto::CryptoProvider::tls13()), std::move(credentials),
        std::vector<std::uint8_t>(alpn.begin(), alpn.end()), proto::transport_config());
}

// Dials a server that shows `pinned`'s certificate and signs with `signer`'s
// key; the error of the dial, none when it connected.
std::optional<Error> dial_server_showing(const proto::Identity& pinned, const proto::Identity& signer) {
    auto server = must(QuicEndpoint::bind(loopback_any, server_showing(pinned, signer)));
    auto client = must(QuicEndpoint::bind(loopback_any));
    auto config = must(proto::client_config(pinned.fingerprint(), proto::alpn_bytes(peer_alpn)));
    auto task =
        [](QuicEndpoint* client, asio::ip::udp::endpoint target,
           std::shared_ptr<const proto::ClientConfig> config) -> asio::awaitable<std::optional<Error>> {
        auto dialled = co_await client->connect(target, config, "orvane");
        if (!dialled.ok()) co_return dialled.error();
        (*dialled)->close(0, "");
        co_return std::nullopt;
    };
    return run(task(&client, server.local_endpoint(), std::move(config)));
}

TEST(KeyPossession, ServerWithThePinnedCertificateAndItsKeyConnects) {
    const auto pinned = must(proto::Identity::generate());
    const std::optional<Error> error = dial_server_showing(pinned, pinned);
    EXPECT_FALSE(error.has_value()) << error->text();
}

TEST(KeyPossession, ServerShowingThePinnedCertificateWithAnotherKeyFailsTheHandshake) {
    const auto pinned = must(proto::Identity::generate());
    const auto impostor = must(proto::Identity::generate());
    const std::optional<Error> error = dial_server_showing(pinned, impostor);
    ASSERT_TRUE(error.has_value()) << "the impostor was taken for the pinned server";
    EXPECT_EQ(error->message().rfind("could not connect to 127.0.0.1:", 0), 0u) << error->text();
    // decrypt_error: the handshake's signature does not verify with the
    // certificate's public key.
    EXPECT_NE(error->text().find("TLS alert 51 "), std::string::npos) << error->text();
}

}  // namespace
}  // namespace ov::client::testing
