// Going online and staying online against the local web service, with
// engine hosts that stand in for the engine: the steps of a connect, the
// back-off of its retries on the virtual clock, reconnection and heartbeat.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>

#include "tests/app/host/host_rig.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;

// Routes are compared as templates, with `{id}` left as it stands, so a count takes in the
// requests of whichever device.
const QString tokenRoute = QStringLiteral("api/v1/anon/devices/{id}/token");
const QString heartbeatRoute = QStringLiteral("api/v1/anon/devices/{id}/heartbeat");
const QString relayRoute = QStringLiteral("api/v1/relay");

class HostOnline : public ::testing::Test {
protected:
    // Called by each test rather than by a SetUp, because the scripted answers and the rig's start
    // options must be in place before the first connect.
    void start() { rig.host().start(local.client(), identity); }

    int requests(const QString& route) const {
        int count = 0;
        for (const auto& logged : local.web.requests()) count += logged.route == route ? 1 : 0;
        return count;
    }

    // The first `times` requests get the 503 and later ones the normal answer; with 0 the failure
    // has no end. The message in the body is the text the offline state then shows.
    void failRelay(int times) {
        ASSERT_TRUE(local.web.script("GET", relayRoute,
                                     {.status = 503,
                                      .body = R"({"error":{"code":"BUSY","message":"Servicio saturado"}})",
                                      .times = times}));
    }

    // The next attempt comes exactly `wait` after the last one failed.
    void nextAttemptAfter(std::chrono::milliseconds wait) {
        // Call this only once the last attempt has failed, since the wait counts from there.
        // Stopping 1 ms short proves that the retry is not early, and the last millisecond that it
        // is not late.
        const int before = requests(relayRoute);
        rig.clock.advance(wait - 1ms);
        HostRig::deliver();
        EXPECT_EQ(requests(relayRoute), before) << "too early, wait " << wait.count();
        rig.clock.advance(1ms);
        EXPECT_TRUE(eventually([&] { return requests(relayRoute) == before + 1; }))
            << "wait " << wait.count();
        // Waits out a host that is still starting, so that the next call moves the clock only
        // after this attempt has ended.
        EXPECT_TRUE(eventually([&] { return rig.host().state().kind != HostState::Kind::starting; }));
    }

    bool online() {
        return eventually([&] { return rig.host().state() == HostState::online(); });
    }

    // The order matters: `identity` is registered through `local`, which must exist by then, and
    // `rig`, whose host uses the client of `local`, is destroyed before it.
    LocalServices local;
    HostRig rig{true};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
};

TEST_F(HostOnline, GoesOnlineUnderTheRemoteIDOfItsDeviceTokenAndReportsItsNetwork) {
    ASSERT_TRUE(local.web.script(
        "POST", tokenRoute, {.status = 200, .body = R"({"token":"device-token","remoteId":"987654321"})"}));
    start();
    // Until the token arrives the host shows the ID it was registered with; the scripted answer
    // carries another one, which must replace it.
    EXPECT_EQ(rig.host().remoteID(), identity.remoteID);
    EXPECT_EQ(rig.host().state(), HostState::starting());
    ASSERT_TRUE(online());
    EXPECT_EQ(rig.host().remoteID(), QStringLiteral("987654321"));
    ASSERT_EQ(rig.fakes.size(), 1u);
    EXPECT_EQ(rig.host().core(), rig.fakes.front());

    const bindings::ServerInfo server = local.serverInfo();
    // The first four calls are fixed by their index; calls after them are allowed and not checked.
    const auto calls = rig.fake().calls();
    // Control is set before the run starts, so that the run begins with it.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "setControlAllowed true");
    EXPECT_EQ(calls[1],
              "start " + server.host + ":" + std::to_string(server.port) + " secret 32 keys 1 issuer ''");
    EXPECT_EQ(calls[2], "setControlAllowed true");
    // The synthetic screen publishes no display, with the main one current.
    EXPECT_EQ(calls[3], "setDisplays 0 current 0");

    const auto token = local.web.lastRequest(tokenRoute);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->json().value(QStringLiteral("appVersion")).toString(), QStringLiteral("0.1.0 (7)"));
    EXPECT_EQ(token->json().value(QStringLiteral("publicKey")).toString().size(), 43);

    // The first report goes out without the virtual clock moving; the second needs its 60 s.
    ASSERT_TRUE(eventually([&] { return requests(heartbeatRoute) == 1; }));
    const auto heartbeat = local.web.lastRequest(heartbeatRoute);
    EXPECT_TRUE(heartbeat->json()
                    .value(QStringLiteral("network"))
                    .toObject()
                    .value(QStringLiteral("cards"))
                    .isArray());
    rig.clock.advance(60s);
    EXPECT_TRUE(eventually([&] { return requests(heartbeatRoute) == 2; }));
}

TEST_F(HostOnline, FailedAttemptsWaitThreeSixAndTwelveSecondsAndASuccessResetsTheWait) {
    // The attempt made by start() takes the first failure and the retries after 3 s and 6 s the
    // other two, so the retry after 12 s gets through.
    failRelay(3);
    start();
    ASSERT_TRUE(eventually(
        [&] { return rig.host().state() == HostState::offline(QStringLiteral("Servicio saturado")); }));
    nextAttemptAfter(3s);
    nextAttemptAfter(6s);
    nextAttemptAfter(12s);
    ASSERT_TRUE(online());

    // The lost link stops the engine host and is retried after 3 s again.
    rig.engine().onDisconnected("link lost");
    HostRig::deliver();
    EXPECT_EQ(rig.host().state(), HostState::offline(QStringLiteral("Reconectando…")));
    EXPECT_FALSE(rig.host().core());
    // The rig keeps the engine hosts it made, so the first can still be asked for its calls after
    // the service has let it go.
    EXPECT_TRUE(rig.fake(0).called("stop"));
    // Without the reset by the success this wait would be 24 s, the next doubling after 12 s.
    nextAttemptAfter(3s);
    ASSERT_TRUE(online());
    EXPECT_EQ(rig.fakes.size(), 2u);
    // One retry at a time: nothing else waits on the clock but the heartbeat.
    EXPECT_EQ(rig.clock.activeTimers(), 1u);
}

TEST_F(HostOnline, AfterManyFailuresTheWaitStaysAtOneMinute) {
    failRelay(0);
    start();
    ASSERT_TRUE(eventually([&] { return rig.host().state().kind == HostState::Kind::offline; }));
    // The wait doubles from 3 s to 48 s; the next doubling would give 96 s and is cut to 60 s,
    // where it stays.
    for (const auto wait : {3s, 6s, 12s, 24s, 48s, 60s, 60s}) nextAttemptAfter(wait);
    // A connect that fails at the relay request ends before any engine host is made.
    EXPECT_TRUE(rig.fakes.empty());
}

TEST_F(HostOnline, AFailedEngineStartShowsTheEnginesMessageAndTheNextAttemptMakesANewHost) {
    rig.nextStartFailure = bindings::CoreError::network("El servidor no responde");
    start();
    ASSERT_TRUE(eventually(
        [&] { return rig.host().state() == HostState::offline(QStringLiteral("El servidor no responde")); }));
    EXPECT_FALSE(rig.host().core());
    // Taken back before the clock moves, or the host made by the retry would fail too.
    rig.nextStartFailure.reset();
    rig.clock.advance(3s);
    ASSERT_TRUE(online());
    ASSERT_EQ(rig.fakes.size(), 2u);
    EXPECT_EQ(rig.host().core(), rig.fakes.back());
}

TEST_F(HostOnline, AHostThatRegistersAfterItsConnectWasReplacedIsStopped) {
    rig.nextStartWaits = true;
    start();
    // Two calls mean that the host has had its control set and is now inside start, where it
    // waits.
    ASSERT_TRUE(eventually([&] { return !rig.fakes.empty() && rig.fake(0).calls().size() >= 2; }));
    // Cleared before reconnecting, so that only the first host waits and the second can go online.
    rig.nextStartWaits = false;
    rig.host().reconnect();
    ASSERT_TRUE(online());
    ASSERT_EQ(rig.fakes.size(), 2u);
    // The first start returns only now, when the second host is already current: its late success
    // must neither replace that host nor change the state.
    rig.fake(0).release();
    EXPECT_TRUE(eventually([&] { return rig.fake(0).called("stop"); }));
    EXPECT_EQ(rig.host().core(), rig.fakes.back());
    EXPECT_EQ(rig.host().state(), HostState::online());
}

TEST_F(HostOnline, AnEngineHostStillStartingIsStoppedByAReconnectAndByTheServicesStop) {
    // Starts that wait until the end of the test, as a server that never answers holds them.
    rig.nextStartWaits = true;
    // Looks for the start call itself, because a host is listed in the rig before its start has
    // begun. The size is checked first, as the host may not have been made yet.
    const auto started = [&](std::size_t index) {
        return eventually([&] {
            if (rig.fakes.size() <= index) return false;
            const auto calls = rig.fake(index).calls();
            return std::any_of(calls.begin(), calls.end(),
                               [](const std::string& call) { return call.starts_with("start "); });
        });
    };
    start();
    ASSERT_TRUE(started(0));
    rig.host().reconnect();
    // Checked without waiting: the stop has been called by the time reconnect() returns, although
    // the start has not answered. The same holds for stop() below.
    EXPECT_TRUE(rig.fake(0).called("stop"));
    ASSERT_TRUE(started(1));
    rig.host().stop();
    EXPECT_TRUE(rig.fake(1).called("stop"));
    EXPECT_EQ(rig.host().core(), nullptr);
}

TEST_F(HostOnline, TheHeartbeatWaitsWhileStartingAndGoesWhileOffline) {
    rig.nextStartWaits = true;
    start();
    ASSERT_TRUE(eventually([&] { return !rig.fakes.empty(); }));
    // 60 s: the first heartbeat finds the host starting.
    rig.clock.advance(60s);
    HostRig::deliver();
    EXPECT_EQ(requests(heartbeatRoute), 0);

    // Set before the release, so that the waiting start ends with this error and the host goes
    // offline at 60 s.
    rig.fake(0).failure = bindings::CoreError::network("fuera de servicio");
    rig.fake(0).release();
    ASSERT_TRUE(eventually([&] { return rig.host().state().kind == HostState::Kind::offline; }));
    // Retries at 63, 69, 81 and 105 s fail; at 120 s the host is offline and the heartbeat goes.
    failRelay(0);
    for (const auto wait : {3s, 6s, 12s, 24s}) nextAttemptAfter(wait);
    // After the failure at 105 s the next retry is due 48 s later, at 153 s, so at 120 s only the
    // heartbeat is due.
    rig.clock.advance(15s);
    EXPECT_TRUE(eventually([&] { return requests(heartbeatRoute) == 1; }));
}

// The client and the identity come with start(), so before it there is nothing to connect with: no
// token is asked for and the state stays as it was.
TEST_F(HostOnline, ReconnectingBeforeStartDoesNothing) {
    rig.host().reconnect();
    HostRig::deliver();
    EXPECT_EQ(rig.host().state(), HostState::starting());
    EXPECT_EQ(requests(tokenRoute), 0);
}

}  // namespace
}  // namespace ov::app::testing
