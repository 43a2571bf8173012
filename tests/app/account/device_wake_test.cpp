// A wake from a device card through the real engine: the web fixture grants
// it, the signalling fixture passes it on to a helper host on the target's
// network, and the card shows the state the model keeps.

#include <QLabel>
#include <QToolButton>

#include "app/account/device_card.hpp"
#include "testing/scripted_host/scripted_host.hpp"
#include "testing/signal_server/signal_server.hpp"
#include "tests/app/account/account_rig.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

// Both heartbeats report this same gateway, which puts the helper and the target on one network as
// far as the service is told.
const QString gateway = QStringLiteral("02:00:00:00:00:01");

// The helper and the target differ only in `mac`; address and prefix are the same for both, so the
// MAC in the wake at the end tells them apart.
services::api::Network networkWith(const QString& mac) {
    return services::api::Network{
        .cards = {{.mac = mac, .ipv4 = QStringLiteral("192.168.1.20"), .prefix = 24}}, .gatewayMac = gateway};
}

TEST_F(AccountRig, AWakeFromTheCardReachesAHelperHostOnTheTargetsNetwork) {
    testing::SignalServer::Options options;
    // The signalling server gets the web fixture's public key to check the tokens the web service
    // signs. The relay address goes the other way, and only after the start, because host, port
    // and certificate hash are read from the running server.
    options.token_key = web.service().signingPublicKey();
    auto server = testing::SignalServer::start(std::move(options));
    ASSERT_TRUE(server.ok()) << server.error().text();
    const client::ServerInfo signalling = (*server)->server_info();
    web.service().setRelay(testing::RelayAddress{QString::fromStdString(signalling.host), signalling.port,
                                                 QString::fromStdString(signalling.cert_sha256)});

    auto model = makeModel(std::make_shared<MemoryKeychain>(), false, sendEngineWake);
    startAndSignIn(*model);
    const services::DeviceIdentity helperIdentity = *model->identity();
    const auto api = model->api();

    // This computer, on the network, is the helper: it is registered with the server.
    ASSERT_TRUE(
        await(api->anonymousHeartbeat(helperIdentity, networkWith(QStringLiteral("02:00:00:00:00:02"))))
            .ok());
    const auto deviceToken =
        await(api->anonymousDeviceToken(helperIdentity, QByteArray(32, '\x07'), QStringLiteral("dev")));
    ASSERT_TRUE(deviceToken.ok());
    // Joins with the remote ID and the token issued for this same identity, so the server sees the
    // computer that sent the first heartbeat.
    auto helper =
        testing::ScriptedHost::start(signalling, {.remote_id = helperIdentity.remoteID.toStdString(),
                                                  .device_token = deviceToken->token.toStdString()});
    ASSERT_TRUE(helper.ok()) << helper.error().text();

    // The target told the service its network card before it went to sleep.
    const auto registered = await(api->registerAnonymous(QStringLiteral("Torre"), QStringLiteral("dev")));
    ASSERT_TRUE(registered.ok());
    // A second identity, apart from the model's own, built from what the registration returned;
    // the heartbeat and the claim below are made in its name.
    const services::DeviceIdentity target{registered->device.id, registered->secret,
                                          registered->device.remoteId};
    ASSERT_TRUE(
        await(api->anonymousHeartbeat(target, networkWith(QStringLiteral("02:11:22:33:44:55")))).ok());
    ASSERT_TRUE(await(api->claim(target, QStringLiteral("Torre"))).ok());
    await(model->refreshDevices());
    std::optional<AppModel::Device> sleeping;
    // The target is picked by its ID, whatever else the account lists, and copied; the change to
    // `online` below touches the copy alone.
    for (const auto& device : model->myDevices())
        if (device.id == target.deviceID) sleeping = device;
    ASSERT_TRUE(sleeping.has_value());
    ASSERT_EQ(sleeping->canWake, true);
    sleeping->online = false;  // as it was listed while it slept

    DeviceCard card(*model, *sleeping, false, [] {});
    card.show();
    QList<std::optional<AppModel::WakeState>> states;
    // An entry missing from `waking()` is recorded as nullopt, so a state cleared or repeated
    // along the way would lengthen the list and fail the comparison.
    QObject::connect(model.get(), &AppModel::wakingChanged, [&] {
        const auto found = model->waking().constFind(target.deviceID);
        states.append(found == model->waking().cend() ? std::nullopt : std::optional(*found));
    });
    QTest::mouseClick(card.wakeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return card.findChild<QLabel*>(QStringLiteral("wakeHint"))->isVisible(); }));
    EXPECT_EQ(states, (QList<std::optional<AppModel::WakeState>>{AppModel::WakeState::sending,
                                                                 AppModel::WakeState::sent}));
    EXPECT_FALSE(card.wakeError().has_value());

    // The card's hint shows only what the model believes; this proves that the wake arrived, with
    // the target's MAC and not the helper's.
    const auto macs = (*helper)->wait_wake(5s);
    ASSERT_TRUE(macs.has_value());
    EXPECT_EQ(*macs, (std::vector<proto::MacAddress>{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}}));
    keepScreenshot(card, QStringLiteral("device-card-wake-sent-through-server"));
    model.reset();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace ov::app
