/*
 * Checks that AppearanceFollower carries the colour scheme announced by the desktop portal into
 * the application's palette, and leaves the palette alone when there is no portal. The fixture has
 * a bus of its own, on which the fake portal and the follower hold separate connections, so reads
 * and SettingChanged signals travel over real D-Bus. The portal is published before the follower
 * is created, and changes arrive through the event loop, where a signal spy waits for them.
 */
#include "app/theme/appearance_follower.hpp"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/private_session_bus.hpp"

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

// A private bus for one test, so that no real portal can answer in place of
// the test's own. Its connections close with it.
class PrivateBus {
public:
    PrivateBus() { bus_.start(); }
    ~PrivateBus() {
        // The destructor's body runs before bus_ is destroyed, so the connections are dropped
        // while their daemon is still there. Qt keeps them by name, hence the list.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    }

    // A new connection to the bus, closed with the bus.
    QDBusConnection connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(bus_.address(), name);
    }

    bool running() const { return !bus_.address().isEmpty(); }

private:
    ov::testing::PrivateSessionBus bus_;
    QStringList names_;
};

// Stands in for the desktop portal's settings: answers the colour scheme and
// announces its changes.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    FakePortalSettings(QDBusConnection bus, uint scheme) : bus_(std::move(bus)), scheme_(scheme) {}

    void change(uint scheme) {
        // Stored before the signal goes out, so a Read made in answer to it gets the new value.
        scheme_ = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(
            u"/org/freedesktop/portal/desktop"_s, u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        signal << u"org.freedesktop.appearance"_s << u"color-scheme"_s
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        bus_.send(signal);
    }

public slots:
    // Like the portal, the value comes wrapped in a second variant.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != u"org.freedesktop.appearance"_s || key != u"color-scheme"_s) return {};
        // The return type supplies one variant and this adds another: with dark set, the caller
        // gets a variant holding a variant holding the uint 1.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_))));
    }

private:
    QDBusConnection bus_;
    uint scheme_;
};

constexpr uint kNoPreference = 0;
constexpr uint kDark = 1;
constexpr uint kLight = 2;

class AppearanceFollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves out the test body, but TearDown() still runs.
        if (!bus_.running()) GTEST_SKIP() << "dbus-daemon could not start";
        // The palette belongs to the whole application, so each test starts from light, and
        // TearDown() hands light on.
        QApplication::setPalette(paletteFor(Appearance::Light));
    }
    void TearDown() override { QApplication::setPalette(paletteFor(Appearance::Light)); }

    // The caller must keep the returned object alive for as long as the portal should answer;
    // registering it on the bus does not take ownership.
    std::unique_ptr<FakePortalSettings> publishPortal(uint scheme) {
        QDBusConnection portalBus = bus_.connect(u"portal"_s);
        auto portal = std::make_unique<FakePortalSettings>(portalBus, scheme);
        portalBus.registerService(u"org.freedesktop.portal.Desktop"_s);
        portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, portal.get(),
                                 QDBusConnection::ExportAllSlots);
        return portal;
    }

    PrivateBus bus_;
};

TEST_F(AppearanceFollowerTest, TakesTheDesktopsDarkPreferenceAndFollowsItsChanges) {
    auto portal = publishPortal(kDark);
    AppearanceFollower follower(bus_.connect(u"app"_s));
    QSignalSpy changes(&follower, &AppearanceFollower::appearanceChanged);

    // The spy is attached after construction and must still see the first change, so the follower
    // has to report it later, from the event loop.
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(follower.appearance(), Appearance::Dark);
    EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::Dark);

    portal->change(kLight);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::Light);

    portal->change(kDark);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::Dark);

    // No preference: the platform's own light palette again.
    portal->change(kNoPreference);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(follower.appearance(), Appearance::Light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base),
              paletteFor(Appearance::Light).color(QPalette::Base));
}

TEST_F(AppearanceFollowerTest, WithoutAPortalThePlatformPaletteDecides) {
    // Dark is set before the follower exists, so the dark result can only come from the palette it
    // finds.
    QApplication::setPalette(paletteFor(Appearance::Dark));
    AppearanceFollower follower(bus_.connect(u"app"_s));
    QSignalSpy changes(&follower, &AppearanceFollower::appearanceChanged);

    EXPECT_EQ(follower.appearance(), Appearance::Dark);
    // The failed read changes nothing.
    EXPECT_FALSE(changes.wait(500));
    EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::Dark);
}

}  // namespace
}  // namespace ov::app

#include "appearance_follower_test.moc"
