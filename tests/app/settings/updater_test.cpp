// The updater against a signed feed served on this computer.

#include "app/settings/updater.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "feed_fixture.hpp"

namespace ov::app {
namespace {

using testing::announcement;

class UpdaterTest : public testing::FeedTest {
protected:
    std::unique_ptr<Updater> updater(QUrl address = {}) {
        return std::make_unique<Updater>(
            Updater::Config{.feed = address.isEmpty() ? feed.address() : address,
                            .running = {.version = QStringLiteral("2.1"), .build = QStringLiteral("45")},
                            .feedKey = signer.publicKey()},
            &network, &settings, &user);
    }

    // Starts a check the user asked for and waits for it to end; a check
    // refused before any request ends at once.
    void checkNow(Updater& subject) {
        QSignalSpy changes(&subject, &Updater::canCheckChanged);
        subject.checkForUpdates();
        if (!subject.canCheck()) {
            ASSERT_TRUE(changes.wait(5000));
        }
        ASSERT_EQ(changes.size(), 2);  // off while it ran, then on again
        ASSERT_TRUE(subject.canCheck());
    }
};

TEST_F(UpdaterTest, OffersOnlyALaterRelease) {
    const struct {
        const char* version;
        const char* build;
        bool offered;
    } cases[] = {
        {"2.2", "50", true},  {"2.1", "46", true}, {"2.1", "45", false},
        {"2.0", "99", false}, {"dev", "0", false},
    };
    for (const auto& c : cases) {
        user = {};
        feed.serve(signer.sign(announcement(QString::fromLatin1(c.version), QString::fromLatin1(c.build),
                                            QStringLiteral("https://orvane.example/nueva"))));
        auto subject = updater();
        checkNow(*subject);
        if (c.offered) {
            ASSERT_EQ(user.offers.size(), 1) << c.version;
            EXPECT_EQ(user.offers[0].release.version, QString::fromLatin1(c.version));
            EXPECT_EQ(user.offers[0].page, QUrl(QStringLiteral("https://orvane.example/nueva")));
            EXPECT_TRUE(user.upToDates.isEmpty());
        } else {
            EXPECT_TRUE(user.offers.isEmpty()) << c.version;
            EXPECT_EQ(user.upToDates, QStringList{QStringLiteral("2.1")}) << c.version;
        }
        EXPECT_TRUE(user.failures.isEmpty());
        // The updater only speaks; it never opens anything on its own after a check the user started.
        EXPECT_TRUE(user.openedPages.isEmpty());
    }
}

TEST_F(UpdaterTest, RefusesAFeedWithABadSignature) {
    const testing::FeedSigner stranger;
    feed.serve(stranger.sign(announcement(QStringLiteral("9.0"), QStringLiteral("1"))));
    auto subject = updater();
    checkNow(*subject);
    EXPECT_TRUE(user.offers.isEmpty());
    EXPECT_EQ(user.failures,
              QStringList{QStringLiteral("El anuncio de actualizaciones no lleva una firma válida.")});
    EXPECT_FALSE(subject->lastCheck().has_value());
}

TEST_F(UpdaterTest, AKeyStoredInTheSettingsIsNotTrusted) {
    const testing::FeedSigner stranger;
    settings.setValue(QStringLiteral("updatePublicKey"), stranger.publicKeyText());
    feed.serve(stranger.sign(announcement(QStringLiteral("9.0"), QStringLiteral("1"))));
    auto subject = updater();
    checkNow(*subject);
    EXPECT_TRUE(user.offers.isEmpty());
    EXPECT_EQ(user.failures,
              QStringList{QStringLiteral("El anuncio de actualizaciones no lleva una firma válida.")});
}

TEST_F(UpdaterTest, AFeedThatDoesNotAnswerIsAFailure) {
    feed.serve({}, 503);
    auto subject = updater();
    checkNow(*subject);
    ASSERT_EQ(user.failures.size(), 1);
    EXPECT_TRUE(user.failures[0].contains(QStringLiteral("HTTP 503"))) << user.failures[0].toStdString();
    EXPECT_FALSE(subject->lastCheck().has_value());
}

TEST_F(UpdaterTest, PlainHttpOnlyToThisComputer) {
    auto subject = updater(QUrl(QStringLiteral("http://192.0.2.1/feed.json")));
    checkNow(*subject);
    EXPECT_EQ(user.failures,
              QStringList{QStringLiteral("La dirección de las actualizaciones no es segura.")});
    EXPECT_EQ(feed.requests(), 0);
}

TEST_F(UpdaterTest, OneCheckAtATimeAndTheLastCheckIsKept) {
    feed.serve(signer.sign(announcement(QStringLiteral("2.1"), QStringLiteral("45"))));
    auto subject = updater();
    QSignalSpy ended(subject.get(), &Updater::canCheckChanged);
    QSignalSpy checked(subject.get(), &Updater::lastCheckChanged);
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    subject->checkForUpdates();
    subject->checkForUpdates();
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(feed.requests(), 1);
    EXPECT_EQ(user.reports(), 1);
    EXPECT_EQ(checked.size(), 1);
    ASSERT_TRUE(subject->lastCheck().has_value());
    EXPECT_GE(*subject->lastCheck(), before);
    // Kept in the settings, for the next run.
    EXPECT_EQ(updater()->lastCheck(), subject->lastCheck());
}

TEST_F(UpdaterTest, AutomaticChecksAskOrOpenThePageAsSet) {
    feed.serve(signer.sign(announcement(QStringLiteral("3.0"), QStringLiteral("1"),
                                        QStringLiteral("https://orvane.example/3.0"))));
    for (const bool withoutAsking : {false, true}) {
        user = {};
        auto subject = updater();
        subject->setAutomaticallyDownloads(withoutAsking);
        EXPECT_TRUE(subject->automaticallyChecks());
        QSignalSpy ended(subject.get(), &Updater::lastCheckChanged);
        subject->start();  // never checked before: the first check is due at once
        ASSERT_TRUE(ended.wait(5000));
        if (withoutAsking) {
            EXPECT_TRUE(user.offers.isEmpty());
            EXPECT_EQ(user.openedPages, QList<QUrl>{QUrl(QStringLiteral("https://orvane.example/3.0"))});
        } else {
            EXPECT_EQ(user.offers.size(), 1);
            EXPECT_TRUE(user.openedPages.isEmpty());
        }
        settings.remove(QStringLiteral("updates/lastCheck"));
    }
}

TEST_F(UpdaterTest, AutomaticChecksStaySilentAndWaitAfterARecentCheck) {
    feed.serve({}, 500);
    {
        auto subject = updater();
        QSignalSpy ended(subject.get(), &Updater::canCheckChanged);
        subject->start();
        ASSERT_TRUE(ended.wait(5000));
        if (ended.size() < 2) {
            ASSERT_TRUE(ended.wait(5000));
        }
        EXPECT_EQ(user.reports(), 0);  // a failed automatic check bothers nobody
        EXPECT_EQ(feed.requests(), 1);
    }
    feed.serve(signer.sign(announcement(QStringLiteral("2.1"), QStringLiteral("45"))));
    auto recent = updater();
    checkNow(*recent);
    recent->start();
    QSignalSpy canCheck(recent.get(), &Updater::canCheckChanged);
    EXPECT_FALSE(canCheck.wait(200));
    EXPECT_EQ(feed.requests(), 2);

    // Switched off, nothing is scheduled even when a check is due.
    settings.remove(QStringLiteral("updates/lastCheck"));
    auto off = updater();
    off->setAutomaticallyChecks(false);
    off->start();
    QSignalSpy offSpy(off.get(), &Updater::canCheckChanged);
    EXPECT_FALSE(offSpy.wait(200));
    EXPECT_EQ(feed.requests(), 2);
}

}  // namespace
}  // namespace ov::app
