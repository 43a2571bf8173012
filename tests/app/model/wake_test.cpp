#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/model/demo_account.hpp"
#include "tests/app/model/model_test_support.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

// The placeholder stays literal: counting, scripting and looking up requests all take the route's
// pattern, not a path with a device id in it.
constexpr const char* wakeRoute = "api/v1/devices/{id}/wake";
constexpr const char* relayRoute = "api/v1/relay";

// A signed-in account whose one device, this computer, has told the service
// its network, so the service grants wakes for it.
class WakeTest : public ModelTest {
protected:
    // The order matters: the model starts and gets an identity, the heartbeat reports the network
    // under that identity, and only then does the account sign in and list the device.
    void SetUp() override {
        ModelTest::SetUp();
        // These three values are what the first test expects to find again at the sender of the
        // token.
        web.service().setRelay(
            testing::RelayAddress{QStringLiteral("127.0.0.1"), 4433, QStringLiteral("ab12")});
        model = makeModel(std::make_shared<MemoryKeychain>());
        await(model->start());
        ASSERT_TRUE(model->identity().has_value());
        services::api::Network network{.cards = {{.mac = QStringLiteral("02:11:22:33:44:55"),
                                                  .ipv4 = QStringLiteral("192.168.1.20"),
                                                  .prefix = 24,
                                                  .wired = true}},
                                       .gatewayMac = QStringLiteral("02:00:00:00:00:01")};
        ASSERT_TRUE(await(model->api()->anonymousHeartbeat(*model->identity(), network)).ok());
        ASSERT_TRUE(await(model->api()->sendCode(email)).ok());
        // A code the service never made becomes an empty string here, so the optional is not read
        // while empty.
        ASSERT_TRUE(await(model->signIn(email, web.service().codeFor(email).value_or(QString()))).ok());
        ASSERT_EQ(model->myDevices().size(), 1);
        // A copy, so later refreshes of the model's list leave the id and names used by the tests
        // as they were.
        device = model->myDevices().front();
    }

    // A watcher still sleeping ends once its cancellation is delivered,
    // which must happen while the clock of its sleep lives.
    void TearDown() override {
        // Destroying the members would also end the model, but nothing would then deliver the
        // posted events before the clock goes.
        model.reset();
        QCoreApplication::sendPostedEvents();
    }

    // No value means that the model keeps no wake for the device: none was begun, it was refused,
    // or its watching has ended.
    std::optional<AppModel::WakeState> state() const {
        const auto found = model->waking().constFind(device.id);
        if (found == model->waking().cend()) return std::nullopt;
        return *found;
    }

    // Answers every device list with the device offline.
    void keepDeviceOffline() {
        // The real id makes the watcher recognise its device in the answer; only the online flag
        // keeps it watching.
        QJsonObject offline{{QStringLiteral("id"), device.id},
                            {QStringLiteral("remoteId"), device.remoteId},
                            {QStringLiteral("name"), device.name},
                            {QStringLiteral("online"), false},
                            {QStringLiteral("canWake"), true}};
        const QJsonObject body{{QStringLiteral("devices"), QJsonArray{offline}}};
        ASSERT_TRUE(web.script("GET", QString::fromLatin1(devicesRoute),
                               {.status = 200, .body = QJsonDocument(body).toJson(), .times = 0}));
    }

    // Moves the clock on and waits until the watchers that woke have checked
    // the list and sleep again: `sleeping` watcher timers next to the list's
    // own refresh timer.
    void advanceUntilWatchersSleep(std::chrono::milliseconds step, std::size_t sleeping) {
        // A watcher that wakes has no timer until its check is done and it sleeps again. With one
        // watcher the count to wait for is therefore 2, the refresh timer included.
        clock.advance(step);
        ASSERT_TRUE(waitUntil([&] { return clock.activeTimers() == 1 + sleeping; }));
    }

    std::unique_ptr<AppModel> model;
    AppModel::Device device;
};

TEST_F(WakeTest, TheGrantsTokenGoesToTheNamedServerAndTheDeviceIsWatched) {
    QList<std::optional<AppModel::WakeState>> seen;
    QObject::connect(model.get(), &AppModel::wakingChanged, [&] { seen.append(state()); });

    // Not awaited yet: a QCoro task runs at once up to its first suspension, so this wake is
    // already sending when the second press comes.
    QCoro::Task<AppModel::ApiResult<void>> first = model->wake(device);
    // A second press while the first is sending asks for nothing.
    EXPECT_TRUE(await(model->wake(device)).ok());
    EXPECT_TRUE(await(std::move(first)).ok());

    EXPECT_EQ(requestCount(wakeRoute), 1);
    EXPECT_EQ(requestCount(relayRoute), 1);
    ASSERT_EQ(wakes.sent.size(), 1);
    EXPECT_EQ(wakes.sent.front().relay.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(wakes.sent.front().relay.port, 4433);
    EXPECT_EQ(wakes.sent.front().relay.certSha256, QStringLiteral("ab12"));
    const auto granted = web.lastRequest(QString::fromLatin1(wakeRoute));
    ASSERT_TRUE(granted.has_value());
    EXPECT_FALSE(wakes.sent.front().token.isEmpty());
    // Exactly two changes for two presses: the second press did not signal a state of its own.
    EXPECT_EQ(seen, (QList<std::optional<AppModel::WakeState>>{AppModel::WakeState::sending,
                                                               AppModel::WakeState::sent}));

    // The device heartbeats, so the first check finds it online.
    const int before = requestCount(devicesRoute);
    // One watch interval, shorter than the 30-second refresh of the list, so the single extra
    // request counted below is the watcher's.
    clock.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return !state().has_value(); }));
    EXPECT_EQ(requestCount(devicesRoute), before + 1);
}

TEST_F(WakeTest, ADeviceThatNeverComesOnlineIsWatchedForTwelvePasses) {
    keepDeviceOffline();
    ASSERT_TRUE(await(model->wake(device)).ok());
    // The 30-second refresh of the list adds requests of its own.
    const int before = requestCount(devicesRoute);
    // Runs passes 1 to 11, after each of which the watcher must sleep again with the state still
    // sent. The twelfth is taken after the loop because it ends the watching.
    for (int pass = 1; pass < AppModel::wakeWatchPasses; ++pass) {
        advanceUntilWatchersSleep(AppModel::wakeWatchInterval, 1);
        EXPECT_GE(requestCount(devicesRoute), before + pass);
        EXPECT_EQ(state(), AppModel::WakeState::sent) << "pass " << pass;
    }
    // A plain advance: after the last pass no watcher sleeps, so waiting for its timer would fail.
    clock.advance(AppModel::wakeWatchInterval);
    ASSERT_TRUE(waitUntil([&] { return !state().has_value(); }));
}

TEST_F(WakeTest, AWakeOfAWatchedDeviceStartsAnewAndTheEarlierWatcherRemovesNothing) {
    keepDeviceOffline();
    ASSERT_TRUE(await(model->wake(device)).ok());
    // Half an interval, so the second wake comes while the first watcher is still in its first
    // sleep.
    clock.advance(5s);
    ASSERT_TRUE(await(model->wake(device)).ok());
    EXPECT_EQ(wakes.sent.size(), 2);
    // The first watcher's passes would end 120 s after it began; the second's 5 s later.
    for (int second = 10; second <= 120; second += 5) {
        advanceUntilWatchersSleep(5s, 1);
        EXPECT_EQ(state(), AppModel::WakeState::sent) << second << " s";
    }
    clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return !state().has_value(); }));
}

TEST_F(WakeTest, ARefusedGrantReachesTheCallerUnchangedAndLeavesNoState) {
    // Refuses the grant itself, so there is no token to send and the service's status has to come
    // back as it was.
    ASSERT_TRUE(web.script("POST", QString::fromLatin1(wakeRoute), {.status = 409}));
    const auto woken = await(model->wake(device));
    ASSERT_FALSE(woken.ok());
    EXPECT_EQ(std::get<services::Failure>(woken.error()).status, 409);
    EXPECT_FALSE(state().has_value());
    EXPECT_TRUE(wakes.sent.isEmpty());
}

TEST_F(WakeTest, AnEngineRefusalIsAWakeFailureInTheUsersWords) {
    wakes.refusal = QStringLiteral("el servidor no ha respondido");
    const auto woken = await(model->wake(device));
    ASSERT_FALSE(woken.ok());
    // The whole failure is compared: status 0 because no HTTP answer is behind it, and the
    // engine's text with its first letter made a capital.
    EXPECT_EQ(std::get<services::Failure>(woken.error()),
              (services::Failure{.status = 0,
                                 .code = QStringLiteral("WAKE"),
                                 .message = QStringLiteral("El servidor no ha respondido")}));
    EXPECT_FALSE(state().has_value());
    // Nothing remains to stop another try.
    wakes.refusal.reset();
    EXPECT_TRUE(await(model->wake(device)).ok());
    EXPECT_EQ(state(), AppModel::WakeState::sent);
}

// Uses ModelTest directly, since a demo model needs neither the sign-in nor the network report of
// WakeTest.
TEST_F(ModelTest, ADemoWakeTakesTwoSecondsAndAsksNobody) {
    auto model = makeModel(std::make_shared<MemoryKeychain>(), true);
    await(model->start());
    // Taken after the start, so that only requests made by the wake would change the count.
    const qsizetype requests = web.requests().size();
    const AppModel::Device sleeping = model->myDevices().back();
    ASSERT_EQ(sleeping.id, QStringLiteral("d5"));

    QCoro::Task<AppModel::ApiResult<void>> waking = model->wake(sleeping);
    EXPECT_EQ(model->waking().value(sleeping.id), AppModel::WakeState::sending);
    // Stops 1 ms short of the delay to pin its length from below; the next millisecond must finish
    // the wake.
    clock.advance(AppModel::demoWakeDelay - 1ms);
    // Runs the event loop once, so a wait that had ended too early would show in the state.
    QTest::qWait(1);
    EXPECT_EQ(model->waking().value(sleeping.id), AppModel::WakeState::sending);
    clock.advance(1ms);
    EXPECT_TRUE(await(std::move(waking)).ok());
    EXPECT_EQ(model->waking().value(sleeping.id), AppModel::WakeState::sent);
    EXPECT_TRUE(wakes.sent.isEmpty());
    EXPECT_EQ(web.requests().size(), requests);
    // The model is local to this test, so it is ended here in the same order as in
    // WakeTest::TearDown.
    model.reset();
    QCoreApplication::sendPostedEvents();
}

}  // namespace
}  // namespace ov::app
