// The host service as an observable model: its settings, their handlers and
// what it publishes before it goes online.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "app/host/host_places.hpp"
#include "tests/app/host/host_rig.hpp"

namespace ov::app::testing {
namespace {

// No start() here, so what is checked comes from construction alone: the defaults of the settings,
// and no engine host, keychain call or timer. A service that did any of that work when made would
// fail the last lines.
TEST(HostServiceModel, StartsWithTheSettingsDefaultsAndTouchesNothing) {
    HostRig rig(true);
    HostService& host = rig.host();
    EXPECT_EQ(host.state(), HostState::starting());
    EXPECT_FALSE(host.remoteID());
    EXPECT_FALSE(host.incoming());
    EXPECT_TRUE(host.allowControl());
    EXPECT_TRUE(host.receiveFiles());
    EXPECT_TRUE(host.shareFiles());
    EXPECT_TRUE(host.allowAudio());
    EXPECT_EQ(host.bitrate(), 12000000);
    // The synthetic screen counts as permission; X11 asks for none.
    EXPECT_TRUE(host.hasScreenRecording());
    EXPECT_TRUE(host.hasAccessibility());
    EXPECT_FALSE(host.core());
    EXPECT_EQ(rig.keychain->calls, 0);
    EXPECT_TRUE(rig.fakes.empty());
    EXPECT_EQ(rig.clock.activeTimers(), 0u);
}

// Each case writes one setting and then makes the service again, so what is read is what a new
// service takes from the store. The column of the setting not written holds its default.
TEST(HostServiceModel, StoredSettingsAreReadAndValuesOfAnotherTypeGiveTheDefaults) {
    struct Case {
        const char* key;
        QVariant stored;
        bool allowControl;
        qint64 bitrate;
    };
    // A string is converted where it can be: "false" switches control off, while "fast" gives the
    // default rate. The nearest rate is taken by distance: 8000000 lies halfway between 4000000
    // and 12000000 and goes down, one more goes up, and 20000000 is 5000000 from 25000000 but
    // 8000000 from 12000000. The two longest strings are the ends of a 64-bit integer, where
    // subtracting a rate from the lowest would overflow.
    const Case cases[] = {
        {"allowControl", false, false, 12000000},
        {"allowControl", QStringLiteral("false"), false, 12000000},
        {"allowControl", 7, true, 12000000},
        {"bitrate", 4000000, true, 4000000},
        {"bitrate", QStringLiteral("fast"), true, 12000000},
        {"bitrate", true, true, 12000000},
        // A rate outside the qualities offered is read as the nearest of them.
        {"bitrate", 1, true, 4000000},
        {"bitrate", -25000000, true, 4000000},
        {"bitrate", 8000000, true, 4000000},
        {"bitrate", 8000001, true, 12000000},
        {"bitrate", 20000000, true, 25000000},
        {"bitrate", QStringLiteral("9223372036854775807"), true, 25000000},
        {"bitrate", QStringLiteral("-9223372036854775808"), true, 4000000},
    };
    for (const Case& test : cases) {
        HostRig rig(true);
        rig.settings.setValue(QLatin1String(test.key), test.stored);
        rig.remake();
        EXPECT_EQ(rig.host().allowControl(), test.allowControl) << test.key;
        EXPECT_EQ(rig.host().bitrate(), test.bitrate) << test.key;
    }
}

TEST(HostServiceModel, EveryWriteOfASettingStoresItButOnlyAChangeNotifies) {
    HostRig rig(true);
    HostService& host = rig.host();
    QSignalSpy allowAudio(&host, &HostService::allowAudioChanged);
    QSignalSpy bitrate(&host, &HostService::bitrateChanged);

    // With the key removed, the service still holds the default, true. Writing true is then no
    // change and sends no signal, yet the key must be back in the store.
    rig.settings.remove(QStringLiteral("allowAudio"));
    host.setAllowAudio(true);
    EXPECT_EQ(allowAudio.count(), 0);
    EXPECT_EQ(rig.settings.value(QStringLiteral("allowAudio")).toBool(), true);

    host.setAllowAudio(false);
    host.setBitrate(25000000);
    host.setBitrate(25000000);
    // Of the two writes of 25000000 only the first differs from the 12000000 held before, so one
    // signal is sent.
    EXPECT_EQ(allowAudio.count(), 1);
    EXPECT_EQ(bitrate.count(), 1);
    EXPECT_EQ(rig.settings.value(QStringLiteral("bitrate")).toLongLong(), 25000000);

    // A new service reads what the last one wrote.
    rig.remake();
    EXPECT_FALSE(rig.host().allowAudio());
    EXPECT_EQ(rig.host().bitrate(), 25000000);
}

TEST(HostServiceModel, ARateOutsideTheQualitiesOfferedIsTakenAsTheNearest) {
    HostRig rig(true);
    HostService& host = rig.host();
    host.setBitrate(1'500'000);
    EXPECT_EQ(host.bitrate(), 4000000);
    // The store gets the rate already moved to the nearest quality, not the 1500000 given, so the
    // store and the service agree.
    EXPECT_EQ(rig.settings.value(QStringLiteral("bitrate")).toLongLong(), 4000000);
    host.setBitrate(40'000'000);
    EXPECT_EQ(host.bitrate(), 25000000);
}

TEST(HostServiceModel, StatesDifferByEveryField) {
    EXPECT_EQ(HostState::sharing(QStringLiteral("Ana"), true),
              HostState::sharing(QStringLiteral("Ana"), true));
    EXPECT_NE(HostState::sharing(QStringLiteral("Ana"), true),
              HostState::sharing(QStringLiteral("Ana"), false));
    // Two states of one kind still differ by their text, so a new offline message counts as a new
    // state.
    EXPECT_NE(HostState::offline(QStringLiteral("a")), HostState::offline(QStringLiteral("b")));
    EXPECT_NE(HostState::online(), HostState::starting());
}

TEST(HostServiceModel, TheFilesFolderIsTheDownloadFolderUnderOrvane) {
    EXPECT_EQ(HostService::filesFolder(), QDir::homePath() + QStringLiteral("/Downloads/Orvane"));
}

// The suffix of each MAC is 10 + card, so it keeps two digits: "10" for card 0, "29" for card 19.
// The first sixteen cards are kept in their order, so the last one reported is card 15, with
// 10.0.0.15.
TEST(HostServiceModel, TheHeartbeatReportsAtMostSixteenCards) {
    bindings::NetworkInfo info;
    for (int card = 0; card < 20; ++card) {
        info.cards.push_back({"aa:bb:cc:dd:ee:" + std::to_string(10 + card), "10.0.0." + std::to_string(card),
                              std::uint8_t(24), card % 2 == 0});
    }
    info.gatewayMac = "02:00:00:00:00:01";
    const services::api::Network network = networkReport(info);
    ASSERT_EQ(network.cards.size(), 16);
    EXPECT_EQ(network.cards.front(), (services::api::Network::Card{QStringLiteral("aa:bb:cc:dd:ee:10"),
                                                                   QStringLiteral("10.0.0.0"), 24, true}));
    EXPECT_EQ(network.cards.back().ipv4, QStringLiteral("10.0.0.15"));
    EXPECT_EQ(network.gatewayMac, QStringLiteral("02:00:00:00:00:01"));
    // Without a gateway the field has no value at all, rather than an empty string.
    EXPECT_FALSE(networkReport(bindings::NetworkInfo{}).gatewayMac);
}

// Repairing works on a service that was never started: it answers with a text to show and leaves
// the grant as it was.
TEST(HostServiceModel, RepairingSaysThereIsNothingToRepair) {
    HostRig rig(true);
    EXPECT_EQ(rig.host().repairPermissions(),
              QStringLiteral("Este sistema no guarda permisos de privacidad: no hay nada que reparar"));
    EXPECT_TRUE(rig.host().hasScreenRecording());
    // Both grants are present: no poll runs.
    EXPECT_EQ(rig.clock.activeTimers(), 0u);
}

}  // namespace
}  // namespace ov::app::testing
