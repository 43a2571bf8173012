#pragma once

// A signed update feed served on this computer, a user that records what
// the updater tells it, and a test that has both with settings trusting the
// feed's key.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "app/settings/update_feed.hpp"
#include "app/settings/update_user.hpp"
#include "testing/web_fixture/http_server.hpp"

namespace ov::app::testing {

// A signing key pair made for one test.
class FeedSigner {
public:
    FeedSigner();
    // The public key in standard Base64, as the key setting holds it.
    QString publicKeyText() const;
    QByteArray publicKey() const { return publicKey_; }
    // A feed document announcing `announcement` (JSON text), signed.
    QByteArray sign(const QByteArray& announcement) const;
    // The same with the signature made over `signedBytes` instead.
    QByteArray signAs(const QByteArray& announcement, const QByteArray& signedBytes) const;

private:
    QByteArray publicKey_;
    QByteArray secretKey_;
};

// The announcement of a release, as JSON text.
QByteArray announcement(const QString& version, const QString& build,
                        const QString& page = QStringLiteral("https://orvane.example/descargar"),
                        const QString& notes = {});

// Serves one document at /feed.json on 127.0.0.1 and counts the requests.
class FeedServer {
public:
    FeedServer();
    void serve(QByteArray document, int status = 200) {
        document_ = std::move(document);
        status_ = status;
    }
    QUrl address() const;
    int requests() const { return requests_; }

private:
    QByteArray document_;
    int status_ = 200;
    int requests_ = 0;
    std::unique_ptr<ov::testing::HttpServer> server_;
};

// Keeps every report of the updater, in order.
class RecordingUser : public UpdateUser {
public:
    QList<UpdateOffer> offers;
    QStringList upToDates;
    QStringList failures;
    QList<QUrl> openedPages;

    void offer(const UpdateOffer& offer) override { offers.append(offer); }
    void upToDate(const QString& runningVersion) override { upToDates.append(runningVersion); }
    void checkFailed(const QString& reason) override { failures.append(reason); }
    void openPage(const QUrl& page) override { openedPages.append(page); }
    int reports() const { return offers.size() + upToDates.size() + failures.size() + openedPages.size(); }
};

// Settings of their own, a signer whose key the updater is given, a feed and a user.
class FeedTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    QNetworkAccessManager network;
    FeedSigner signer;
    FeedServer feed;
    RecordingUser user;
};

}  // namespace ov::app::testing
