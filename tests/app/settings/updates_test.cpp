// The program's update checking as the views see it: whether it is possible
// for this copy, and the version text.

#include "app/settings/updates.hpp"

#include "app/settings/check_for_updates_action.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "feed_fixture.hpp"

namespace ov::app {
namespace {

TEST(UpdatesTest, VersionTextOfInstalledAndDevelopmentBuilds) {
    const struct {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        const char* text;
    } cases[] = {
        {QStringLiteral("2.1"), QStringLiteral("45"), "2.1 (45)"},
        {QStringLiteral("2.1"), std::nullopt, "2.1 (0)"},
        {std::nullopt, QStringLiteral("45"), "dev (45)"},
        {std::nullopt, std::nullopt, "dev (0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Updates::version(BuildInfo{c.shortVersion, c.build, std::nullopt}),
                  QString::fromLatin1(c.text));
    }
}

TEST(UpdatesTest, ThisBuildIsADevelopmentBuildOfTheProgramsVersion) {
    // The tests are built without a build number.
    const BuildInfo build = BuildInfo::current();
    ASSERT_TRUE(build.shortVersion.has_value());
    EXPECT_EQ(Updates::version(build), *build.shortVersion + QStringLiteral(" (0)"));
    EXPECT_FALSE(Updates::isEnabled(build));
}

TEST(UpdatesTest, OnlyAPackagedReleaseWithAFeedCanCheck) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QNetworkAccessManager network;
    testing::RecordingUser user;
    const QUrl feed(QStringLiteral("https://127.0.0.1:1/feed.json"));
    const struct {
        BuildInfo build;
        bool enabled;
    } cases[] = {
        {{QStringLiteral("2.1"), QStringLiteral("45"), feed}, true},
        {{QStringLiteral("2.1"), QStringLiteral("45"), std::nullopt}, false},
        {{std::nullopt, std::nullopt, feed}, false},
        {{QStringLiteral("2.1"), std::nullopt, feed}, false},
    };
    for (const auto& c : cases) {
        settings.setValue(QStringLiteral("updates/automaticChecks"), false);  // no traffic
        Updates updates(c.build, &network, &settings, &user);
        EXPECT_EQ(Updates::isEnabled(c.build), c.enabled);
        EXPECT_EQ(updates.controller() != nullptr, c.enabled);
        EXPECT_EQ(updates.canCheck(), c.enabled);
        if (!c.enabled) updates.checkForUpdates();  // without updater: nothing at all
    }
    EXPECT_EQ(user.reports(), 0);
}

// Checks only when asked: automatic checks are off.
class UpdatesWithFeedTest : public testing::FeedTest {
protected:
    UpdatesWithFeedTest() { settings.setValue(QStringLiteral("updates/automaticChecks"), false); }
};

TEST_F(UpdatesWithFeedTest, CanCheckFollowsTheUpdater) {
    feed.serve(signer.sign(testing::announcement(QStringLiteral("2.2"), QStringLiteral("1"))));
    Updates updates({QStringLiteral("2.1"), QStringLiteral("45"), feed.address(), signer.publicKey()},
                    &network, &settings, &user);
    QSignalSpy changes(&updates, &Updates::canCheckChanged);
    updates.checkForUpdates();
    EXPECT_FALSE(updates.canCheck());
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(updates.canCheck());
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(user.offers.size(), 1);
}

TEST_F(UpdatesWithFeedTest, TheMenuCommandFollowsCanCheckAndStartsOneCheck) {
    feed.serve(signer.sign(testing::announcement(QStringLiteral("2.1"), QStringLiteral("45"))));

    Updates disabled(BuildInfo{}, &network, &settings, &user);
    QObject owner;
    QAction* unavailable = checkForUpdatesAction(disabled, &owner);
    EXPECT_EQ(unavailable->text(), QStringLiteral("Buscar actualizaciones…"));
    EXPECT_FALSE(unavailable->isEnabled());

    Updates updates({QStringLiteral("2.1"), QStringLiteral("45"), feed.address(), signer.publicKey()},
                    &network, &settings, &user);
    QAction* command = checkForUpdatesAction(updates, &owner);
    EXPECT_TRUE(command->isEnabled());
    QSignalSpy changes(&updates, &Updates::canCheckChanged);
    command->trigger();
    EXPECT_FALSE(command->isEnabled());
    command->trigger();  // disabled: starts nothing
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(command->isEnabled());
    EXPECT_EQ(feed.requests(), 1);
    EXPECT_EQ(user.upToDates.size(), 1);
}

}  // namespace
}  // namespace ov::app
