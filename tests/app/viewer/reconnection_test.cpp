// The automatic reconnection's timeline on a virtual clock, and the user's
// own reconnection.
#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {
namespace {

using State = ViewerSession::State;
using Engine = bindings::ViewerDelegate;

// SetUp leaves the virtual clock alone, so after a loss at the very start of a test the times
// passed to attemptAt count from that loss. A test breaks the connection through the fake engine
// and then steps the clock to each expected attempt, while the web service's answers arrive in
// real time on the event loop with the virtual clock standing still.
class Reconnection : public SessionRig {
protected:
    // The rig's SetUp has to come first: it registers the two computers whose identities
    // makeSession and startConnected use.
    void SetUp() override {
        SessionRig::SetUp();
        makeSession();
        startConnected();
    }

    // The engine reports that the established connection broke.
    void loseConnection() {
        // Set before the report, because report delivers the posted close to the session before it
        // returns.
        engine().lost = true;
        report([](Engine& engine) { engine.onClosed("se perdió la conexión"); });
    }

    // Moves the clock to `at` after the start of the test and waits until
    // the attempt that starts then has failed or connected.
    void attemptAt(std::chrono::milliseconds at, int attempt) {
        // The clock first stops 1 ms short, which catches a viewer made too early, and then moves
        // the last millisecond. With the clock at 1 s and `at` = 3 s it advances 1999 ms and then
        // 1 ms.
        const std::size_t before = viewers.size();
        advance(at - clock->now() - 1ms);
        EXPECT_EQ(viewers.size(), before) << "no attempt before " << at.count() << " ms";
        advance(1ms);
        // The viewer is made as soon as the attempt starts, before the web service has answered,
        // so attempts that fail on their relay request are counted too.
        ASSERT_EQ(viewers.size(), before + 1) << "attempt " << attempt << " at " << at.count() << " ms";
        EXPECT_EQ(viewersMadeAt.back(), at);
        // Until it connected, or failed: then the next one is scheduled, or the cycle gave up.
        ASSERT_TRUE(waitUntil([&] {
            return openedSince(before) || session->state().isClosed() ||
                   session->reconnectAttempt() != attempt;
        }));
    }
};

TEST_F(Reconnection, FailingAttemptsBackOffUntilTheBudgetIsSpent) {
    ASSERT_TRUE(
        web.script("GET", relays,
                   {.status = 503, .body = R"({"error":{"code":"DOWN","message":"Sin relé"}})", .times = 0}));
    loseConnection();
    EXPECT_EQ(session->reconnectAttempt(), 1);
    EXPECT_EQ(session->state(), State::connecting(QString()));

    // An attempt that would start exactly when the budget ends is still made.
    const int seconds[] = {1, 3, 7, 15, 30, 45, 60, 75, 90, 105, 120};
    // The waits double from 1 s (1 + 2 + 4 + 8 = 15) and then stay at 15 s. Failures take no
    // virtual time, so the sums are exact: the eleventh attempt falls on 120 s, and a twelfth
    // would fall on 135 s, past the budget.
    int attempt = 1;
    for (const int at : seconds) {
        SCOPED_TRACE(at);
        attemptAt(std::chrono::seconds(at), attempt);
        // The eleventh failure schedules nothing, so its outcome is checked after the loop.
        if (attempt < 11) {
            EXPECT_EQ(session->reconnectAttempt(), attempt + 1);
            EXPECT_EQ(session->state(), State::connecting(QStringLiteral("Sin relé")))
                << "the failure stays on screen while the next attempt waits";
        }
        ++attempt;
    }
    EXPECT_EQ(session->state(), State::closed(QString::fromUtf8(ViewerSession::gaveUpText)));
    EXPECT_TRUE(session->reconnectGaveUp());
    EXPECT_EQ(session->reconnectAttempt(), 0);
    EXPECT_EQ(session->viewer(), nullptr);
    const std::size_t made = viewers.size();
    advance(10min);
    EXPECT_EQ(viewers.size(), made);
}

TEST_F(Reconnection, AnAttemptWhoseConnectionClosesEarlyLeadsToTheNext) {
    loseConnection();
    attemptAt(1s, 1);
    ASSERT_TRUE(engine().connection);
    // The test does not set `lost` on this viewer: while a cycle runs, a close before onConnected
    // counts as a failed attempt, and the next one follows 2 s later, at 3 s.
    report([](Engine& engine) { engine.onClosed("El otro equipo no está conectado"); });
    EXPECT_TRUE(engine().closed);
    EXPECT_EQ(session->reconnectAttempt(), 2);
    EXPECT_EQ(session->state(), State::connecting(QStringLiteral("El otro equipo no está conectado")));
    attemptAt(3s, 2);
    EXPECT_TRUE(engine().connection);
}

TEST_F(Reconnection, AConnectionThatComesUpEndsTheCycleAndALaterLossStartsANewOne) {
    loseConnection();
    attemptAt(1s, 1);
    report([](Engine& engine) { engine.onClosed("no contesta"); });
    attemptAt(3s, 2);
    report([](Engine& engine) { engine.onConnected(true, "444 444"); });
    EXPECT_EQ(session->reconnectAttempt(), 0);
    EXPECT_FALSE(session->reconnectGaveUp());
    EXPECT_EQ(session->state(), State::connected(true));

    // Five minutes exceed the 120 s budget, so the second cycle needs a budget and a count of its
    // own. Its first attempt comes 1 s after the loss, not the 4 s that would follow a second
    // failure.
    advance(5min);
    loseConnection();
    EXPECT_EQ(session->reconnectAttempt(), 1);
    attemptAt(clock->now() + 1s, 1);
}

TEST_F(Reconnection, ClosingWhileAnAttemptWaitsCancelsIt) {
    loseConnection();
    // The lost connection's grant is ended first.
    ASSERT_TRUE(waitUntil([&] { return network.findChildren<QNetworkReply*>().isEmpty(); }));
    // Counted once the grant's own request is over; otherwise that request could pass for one made
    // after the close.
    const std::size_t made = viewers.size();
    const auto requests = web.requests().size();
    session->close();
    EXPECT_EQ(session->reconnectAttempt(), 0);
    advance(10min);
    EXPECT_EQ(viewers.size(), made);
    ASSERT_TRUE(waitUntil([&] { return network.findChildren<QNetworkReply*>().isEmpty(); }));
    EXPECT_EQ(web.requests().size(), requests) << "no request after the close";
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("Sesión cerrada")));
}

TEST_F(Reconnection, ALossIsNotRetriedWhenTheUserClosed) {
    engine().lost = true;
    session->close();
    EXPECT_EQ(session->reconnectAttempt(), 0);
    EXPECT_EQ(session->state(), State::closed(QStringLiteral("Sesión cerrada")));
}

TEST_F(Reconnection, TheUserReconnectsAfterAGiveUpWithTheSameChoiceOrTheAccount) {
    // Every automatic attempt fails; the user's own ones do not.
    ASSERT_TRUE(web.script("GET", relays, {.status = 503, .times = 11}));
    loseConnection();
    int attempt = 1;
    for (const int at : {1, 3, 7, 15, 30, 45, 60, 75, 90, 105, 120})
        attemptAt(std::chrono::seconds(at), attempt++);
    ASSERT_TRUE(session->reconnectGaveUp());

    const int anonymousBefore = requestsOn(QStringLiteral("api/v1/anon/sessions"));
    std::size_t before = viewers.size();
    session->reconnect();
    EXPECT_FALSE(session->reconnectGaveUp());
    EXPECT_EQ(session->state().text(), QStringLiteral("Pidiendo acceso…"));
    ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
    EXPECT_EQ(requestsOn(QStringLiteral("api/v1/anon/sessions")), anonymousBefore + 1);

    // With the account: the signed-in account's grant, also for later attempts.
    ASSERT_TRUE(await(api->sendCode(QStringLiteral("eva@orvane.test"))).ok());
    ASSERT_TRUE(await(api->signIn(QStringLiteral("eva@orvane.test"),
                                  *web.service().codeFor(QStringLiteral("eva@orvane.test"))))
                    .ok());
    before = viewers.size();
    session->reconnect(true);
    ASSERT_TRUE(waitUntil([&] { return openedSince(before); }));
    EXPECT_EQ(requestsOn(QStringLiteral("api/v1/sessions")), 1);
    // onConnected was not reported for this viewer, yet its close with `lost` set is expected to
    // start a cycle.
    loseConnection();
    attemptAt(clock->now() + 1s, 1);
    // The automatic attempt asks for its grant on the account's route while the anonymous count
    // stands still, so the cycle repeats the user's latest choice.
    EXPECT_EQ(requestsOn(QStringLiteral("api/v1/sessions")), 2);
    EXPECT_EQ(requestsOn(QStringLiteral("api/v1/anon/sessions")), anonymousBefore + 1);
}

TEST_F(Reconnection, ASessionNeverStartedIsNotReconnected) {
    // Replaces the connected session from SetUp with one that was not started, so reconnect has
    // nothing to repeat and the initial text stays.
    makeSession();
    session->reconnect();
    EXPECT_EQ(session->state(), State::connecting(QStringLiteral("Preparando…")));
    EXPECT_EQ(session->reconnectAttempt(), 0);
}

}  // namespace
}  // namespace ov::app::testing
