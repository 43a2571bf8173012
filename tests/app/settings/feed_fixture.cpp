/*
 * Builds signed update documents and serves them over HTTP on the loopback address, so an update
 * check can run without an outside network. An announcement is made as JSON text, the signer wraps
 * its bytes together with a detached signature, and the server hands out the result at one path.
 * The handler reads the document and status as each request arrives, so a test can change them
 * between checks.
 */
#include "feed_fixture.hpp"

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <stdexcept>

namespace ov::app::testing {

FeedSigner::FeedSigner()
    : publicKey_(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey_(crypto_sign_SECRETKEYBYTES, '\0') {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey_.data()),
                        reinterpret_cast<unsigned char*>(secretKey_.data()));
}

QString FeedSigner::publicKeyText() const {
    return QString::fromLatin1(publicKey_.toBase64());
}

QByteArray FeedSigner::sign(const QByteArray& announcement) const {
    return signAs(announcement, announcement);
}

// When the two arguments differ, the envelope is well formed but its signature does not match the
// announcement it carries.
QByteArray FeedSigner::signAs(const QByteArray& announcement, const QByteArray& signedBytes) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(signedBytes.constData()),
                         static_cast<unsigned long long>(signedBytes.size()),
                         reinterpret_cast<const unsigned char*>(secretKey_.constData()));
    // Base64 keeps the announcement's exact bytes, so the signature does not depend on how the
    // outer JSON is laid out.
    const QJsonObject envelope{{QStringLiteral("announcement"), QString::fromLatin1(announcement.toBase64())},
                               {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QByteArray announcement(const QString& version, const QString& build, const QString& page,
                        const QString& notes) {
    QJsonObject fields{{QStringLiteral("version"), version},
                       {QStringLiteral("build"), build},
                       {QStringLiteral("page"), page}};
    // Empty notes leave the key out altogether instead of writing an empty string.
    if (!notes.isEmpty()) fields.insert(QStringLiteral("notes"), notes);
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

FeedServer::FeedServer()
    : server_(std::make_unique<ov::testing::HttpServer>([this](const ov::testing::HttpRequest& request) {
          // Counted before the path is looked at, so requests answered with 404 count too. The
          // lambda holds `this`, so the fixture must stay at its address while the server lives.
          ++requests_;
          ov::testing::HttpResponse response;
          response.status = request.target == "/feed.json" ? status_ : 404;
          response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
          if (response.status == 200) response.body = document_;
          return ov::testing::ScheduledReply{.response = response};
      })) {
    // Port 0 lets the system pick a free port, which address() reads back from the server.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the feed server cannot listen");
}

QUrl FeedServer::address() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_->port()));
}

}  // namespace ov::app::testing
