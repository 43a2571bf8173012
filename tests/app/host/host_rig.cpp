/*
 * Builds the surroundings in which tests run a host service. LocalServices starts a web fixture
 * and a signalling server tied by one signing key, then hands out web clients and device
 * identities. HostRig turns its own public fields into the parts of a service; most are read when
 * the service is made, so a later change needs remake(). Events from the engine bridge take effect
 * once deliver() has run.
 */
#include "tests/app/host/host_rig.hpp"

#include <QGuiApplication>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

#include "testing/must.hpp"

namespace ov::app::testing {

bool eventually(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

// Members initialise in declaration order: the seed signs for the web fixture, whose public key
// the signalling server needs. The relay starts empty because its address is known only once that
// server runs.
LocalServices::LocalServices()
    : seed(ov::testing::randomSeed()),
      web(ov::testing::WebFixture::Options{.signingSeed = seed, .port = 0, .relay = std::nullopt}),
      signal(ov::testing::must(
          ov::testing::SignalServer::start({.token_key = web.service().signingPublicKey()}))) {
    const client::ServerInfo info = signal->server_info();
    web.service().setRelay(ov::testing::RelayAddress{QString::fromStdString(info.host), info.port,
                                                     QString::fromStdString(info.cert_sha256)});
}

LocalServices::~LocalServices() {
    eventually([&] { return network.findChildren<QNetworkReply*>().isEmpty(); });
}

std::shared_ptr<services::RemoteAPI> LocalServices::client() {
    // The program's own time-outs: no answer of the fixture takes that long,
    // however busy the machine.
    return std::make_shared<services::RemoteAPI>(network, web.baseUrl(), std::nullopt);
}

services::DeviceIdentity LocalServices::registerDevice(const QString& name) {
    auto api = client();
    const auto registration = await(api->registerAnonymous(name, QStringLiteral("test (1)")));
    EXPECT_TRUE(registration.ok());
    // EXPECT_TRUE does not leave the function, so this return keeps a failed registration from
    // being dereferenced.
    if (!registration.ok()) return {};
    return {registration->device.id, registration->secret, registration->device.remoteId};
}

bindings::ServerInfo LocalServices::serverInfo() const {
    const client::ServerInfo info = signal->server_info();
    return {info.host, info.port, info.cert_sha256};
}

HostRig::HostRig(bool fakeEngine) : fakeEngine_(fakeEngine) {
    remake();
}

void HostRig::remake() {
    // Without this reset the old service would live until the new one was built, both using the
    // same settings and clock.
    service.reset();
    service = std::make_unique<HostService>(parts());
}

HostServiceParts HostRig::parts() {
    HostServiceParts parts{.clock = clock,
                           .settings = settings,
                           .keychain = keychain,
                           .clipboard = *QGuiApplication::clipboard(),
                           .makeEncoder = makeEncoder ? makeEncoder : encoders.factory(),
                           .hardwareEncoder = hardwareEncoder,
                           .panels = panels,
                           .revealer = revealer,
                           .sound = sound,
                           .input = input,
                           .appVersion = QStringLiteral("0.1.0 (7)")};
    if (!fakeEngine_) parts.makeEncoder = kit::makeVideoEncoder;
    if (fakeEngine_) {
        parts.makeHost = [this](std::shared_ptr<bindings::HostDelegate> delegate) {
            auto host = std::make_shared<FakeEngineHost>(std::move(delegate));
            // Read for each engine host made, so a reconnection picks up the current values
            // without remake().
            host->failure = nextStartFailure;
            host->waitForRelease = nextStartWaits;
            fakes.push_back(host);
            return host;
        };
    }
    return parts;
}

HostRig::~HostRig() {
    for (const auto& fake : fakes) fake->release();
    service.reset();
    // Cancelled tasks end from the event loop, and with them their timers.
    deliver();
}

void HostRig::deliver() {
    QCoreApplication::sendPostedEvents();
    // Handling these events may post more, which the last call delivers.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

}  // namespace ov::app::testing
