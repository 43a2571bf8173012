// HTTPS goes through the system's certificate check: a service whose
// certificate no trusted authority signed gets no request, only "offline".
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include "proto/tls/identity.hpp"
#include "services/web/failure.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::services {
namespace {

TEST(Https, AServiceWithAnUntrustedCertificateIsNeverAsked) {
    qtApplication();
    // Without a TLS backend neither side could start a handshake, so there would be nothing to
    // test.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    // A certificate made on the spot, which the system's store has no reason to trust.
    auto identity = proto::Identity::generate_with_pem();
    ASSERT_TRUE(identity.ok()) << identity.error().text();

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity->cert_pem), QSsl::Pem));
    tls.setPrivateKey(QSslKey(QByteArray::fromStdString(identity->key_pem), QSsl::Ec, QSsl::Pem));
    QSslServer server;
    server.setSslConfiguration(tls);
    int encrypted = 0;
    // The signal hands over the socket before its handshake is done, early enough to catch the
    // moment when encryption is established. The counter therefore rises only for completed
    // handshakes.
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [&](QSslSocket* socket) {
        QObject::connect(socket, &QSslSocket::encrypted, [&] { ++encrypted; });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

    QNetworkAccessManager network;
    RemoteAPI api(network, QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())),
                  std::nullopt,
                  {.request = std::chrono::milliseconds(2000), .signIn = std::chrono::milliseconds(2000)});
    const auto relay = await(api.relay());
    ASSERT_FALSE(relay.ok());
    // The user sees the same failure as with no network; the certificate problem is not told
    // apart.
    EXPECT_EQ(failureOf(relay.error()), offlineFailure());
    // A request can only travel over an encrypted connection, so zero completed handshakes means
    // that none was sent.
    EXPECT_EQ(encrypted, 0);
}

}  // namespace
}  // namespace ov::services
