// Opening and closing a session against the local web service, with a fake
// engine viewer.
#include <QJsonDocument>
#include <QJsonObject>

#include "services/web/base64url.hpp"
#include "tests/app/viewer/session_rig.hpp"

namespace ov::app::testing {
namespace {

// Takes a session from creation through the grant, the relay address and the engine's connect to
// its close, checking which requests reached the web service and what state the session shows. A
// test queues its scripted answers first, then calls makeSession() and start, because starting is
// what sends the requests. Requests are counted per route and the counts run on through a test, so
// loops that count compare with a number taken earlier in the same round. settle() comes before
// most counts, so that a request still on its way is not missed.
const QString anonymousGrants = QStringLiteral("api/v1/anon/sessions");
const QString anonymousHeartbeats = QStringLiteral("api/v1/anon/sessions/{id}/heartbeat");
const QString anonymousEnds = QStringLiteral("api/v1/anon/sessions/{id}/end");

class Opening : public SessionRig {
protected:
    // Answers the next anonymous grant with this JSON body.
    void grantOnce(QJsonObject grant) {
        // A failed ASSERT in a helper returns only from the helper: the test is marked failed but
        // runs on with the service's usual answer.
        ASSERT_TRUE(web.script("POST", anonymousGrants,
                               {.status = 200, .body = QJsonDocument(grant).toJson(QJsonDocument::Compact)}));
    }

    // Without a heartbeat the key is left out of the body, which is a different case from sending
    // 0. The host key is 32 bytes in base64url, so the session gets past its key check.
    static QJsonObject grant(std::optional<qint64> heartbeat, QString mode = QStringLiteral("attended")) {
        QJsonObject body{{"session", QJsonObject{{"id", "ses-scripted"}}},
                         {"token", "scripted-token"},
                         {"hostKey", services::base64URL(QByteArray(32, '\x22'))},
                         {"mode", mode}};
        if (heartbeat) body.insert("heartbeatInterval", *heartbeat);
        return body;
    }

    // Lets every request on its way be answered.
    void settle() {
        // A reply is a child of the network manager until it is deleted, so an empty list means
        // that none is pending. A request that has yet to be sent is not waited for; where one
        // follows from an earlier answer, wait for its count first.
        ASSERT_TRUE(waitUntil([&] { return network.findChildren<QNetworkReply*>().isEmpty(); }));
    }
};

TEST_F(Opening, ANewSessionWaitsToBeStarted) {
    ViewerSession& s = makeSession();
    EXPECT_EQ(s.state(), ViewerSession::State::connecting(QStringLiteral("Preparando…")));
    EXPECT_EQ(s.remoteID(), hostComputer.identity.remoteID);
    EXPECT_EQ(s.name(), std::optional<QString>(QStringLiteral("Oficina")));
    EXPECT_TRUE(s.controlling());
    EXPECT_TRUE(s.shareClipboard());
    EXPECT_FALSE(s.controlAllowed());
    EXPECT_FALSE(s.canBrowse());
    EXPECT_FALSE(s.canPlayAudio());
    EXPECT_FALSE(s.audioOn());
    EXPECT_FALSE(s.securityCode());
    EXPECT_EQ(s.stats(), kit::StatsSnapshot::empty());
    EXPECT_EQ(s.reconnectAttempt(), 0);
    EXPECT_EQ(s.viewer(), nullptr);
    // Creating a session makes no engine viewer and sends nothing; both happen on start.
    EXPECT_TRUE(viewers.empty());
    EXPECT_EQ(requestsOn(anonymousGrants), 0);
}

TEST_F(Opening, AnAnonymousGrantAndTheRelayAddressGoToTheEngine) {
    makeSession();
    start();
    ASSERT_TRUE(engine().connection);
    const FakeViewer::Connection& connection = *engine().connection;
    EXPECT_EQ(connection.server, (bindings::ServerInfo{"127.0.0.1", 4433, std::string(64, 'a')}));
    // The engine takes the host key as raw bytes, while the viewer's key travels to the web
    // service as base64url text.
    EXPECT_EQ(connection.hostKey, bindings::Bytes(32, 0x11));
    EXPECT_FALSE(connection.token.empty());
    EXPECT_EQ(session->state().text(), QStringLiteral("Esperando a que acepten la conexión…"));
    EXPECT_EQ(session->viewer(), viewers.back().get());
    const auto request = web.lastRequest(anonymousGrants);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->json().value("targetRemoteId").toString(), hostComputer.identity.remoteID);
    EXPECT_EQ(request->json().value("viewerKey").toString(), services::base64URL(QByteArray(32, '\x5a')));
    EXPECT_EQ(requestsOn(relays), 1);
}

TEST_F(Opening, OnlyAnUnattendedGrantSkipsTheWaitForTheHostsUser) {
    // The mode is matched exactly: an empty one, or one that differs only in its capital letter,
    // falls back to the text about waiting for acceptance.
    const std::pair<QString, QString> cases[] = {
        {"unattended", "Conectando…"},
        {"attended", "Esperando a que acepten la conexión…"},
        {"", "Esperando a que acepten la conexión…"},
        {"Unattended", "Esperando a que acepten la conexión…"},
    };
    for (const auto& [mode, text] : cases) {
        grantOnce(grant(std::nullopt, mode));
        makeSession();
        start();
        EXPECT_EQ(session->state(), ViewerSession::State::connecting(text)) << mode.toStdString();
    }
}

TEST_F(Opening, TheGrantHeartbeatTakesAtLeastFiveSeconds) {
    // Each pair is the interval asked for, in seconds, and the period expected. The asked value is
    // held between 5 s and 24 h: 3 becomes 5 s, 6 stays 6 s. In milliseconds 10'000'000'000 s is
    // 10^13, too much for 32 bits, and 100'000'000'000'000'000 s is 10^20, too much even for 64
    // bits, so the limit has to be applied before the conversion.
    const std::pair<std::optional<qint64>, std::optional<std::chrono::milliseconds>> cases[] = {
        {0, 5s},
        {3, 5s},
        {5, 5s},
        {6, 6s},
        {30, 30s},
        {std::nullopt, std::nullopt},
        // A day at most: longer ones would overflow on their way to the timer.
        {10'000'000'000, 24h},
        {100'000'000'000'000'000, 24h},
    };
    for (const auto& [asked, period] : cases) {
        // -1 in the trace stands for a grant without an interval.
        SCOPED_TRACE(asked ? *asked : -1);
        grantOnce(grant(asked));
        makeSession();
        start();
        const int before = requestsOn(anonymousHeartbeats);
        // A grant without an interval has no period to wait for, so a minute is let pass, twice,
        // to show that no heartbeat comes.
        const std::chrono::milliseconds wait = period.value_or(60s);
        advance(wait - 1ms);
        settle();
        EXPECT_EQ(requestsOn(anonymousHeartbeats), before) << "none before the first interval";
        // With 3 asked, the period is 5 s: nothing at 4999 ms, the first heartbeat at 5000 ms and
        // the second at 10 s. The second one shows that the timer repeats.
        advance(1ms);
        settle();
        EXPECT_EQ(requestsOn(anonymousHeartbeats), before + (period ? 1 : 0));
        advance(wait);
        settle();
        EXPECT_EQ(requestsOn(anonymousHeartbeats), before + (period ? 2 : 0));
        // Closing stops this round's heartbeat, which would otherwise add to the counts of the
        // next round as the clock advances.
        session->close();
        settle();
    }
}

TEST_F(Opening, WithoutAnIdentityNothingIsAskedAndTheTextGivenForItIsShown) {
    makeSession();
    const auto before = web.requests().size();
    session->start(api, QStringLiteral("Cambiar el servidor requiere reiniciar la app."), false);
    // Checked straight after start, with no wait: a missing identity closes the session before
    // start returns.
    EXPECT_EQ(session->state(),
              ViewerSession::State::closed(QStringLiteral("Cambiar el servidor requiere reiniciar la app.")));
    EXPECT_EQ(web.requests().size(), before);
}

// The model's web client for a server text that names no address has no
// address, or one requests may not go to: whatever else the session has,
// the address is why it cannot open, and nothing is asked of any server.
TEST_F(Opening, AnAddressRequestsMayNotGoToIsTheReason) {
    struct Case {
        QUrl address;
        bool withIdentity;
        bool useAccount;
    };
    // The rows without an identity show that the address is reported ahead of the missing
    // identity. The last address is well formed, so being a valid URL is not enough.
    const Case cases[] = {
        {QUrl(), false, false},
        {QUrl(), true, false},
        {QUrl(), false, true},
        {QUrl(QStringLiteral("http://remote.example/")), true, false},
    };
    for (const Case& c : cases) {
        const auto unusable = std::make_shared<services::RemoteAPI>(network, c.address, std::nullopt);
        makeSession();
        const auto before = web.requests().size();
        session->start(unusable,
                       c.withIdentity
                           ? services::Expected<services::DeviceIdentity, QString>(viewerComputer.identity)
                           : noIdentity,
                       c.useAccount);
        ASSERT_TRUE(waitUntil([&] { return session->state().isClosed(); }))
            << c.address.toString().toStdString();
        EXPECT_EQ(session->state(),
                  ViewerSession::State::closed(QStringLiteral("La dirección del servidor no es válida")))
            << c.address.toString().toStdString() << " identity " << c.withIdentity << " account "
            << c.useAccount;
        // The list is never cleared between rounds here, so this holds for all the rounds so far.
        EXPECT_TRUE(viewers.empty()) << "no engine viewer is made";
        EXPECT_EQ(web.requests().size(), before);
    }
}

TEST_F(Opening, AGrantWithoutAUsableHostKeyIsGivenBack) {
    QJsonObject withoutKey = grant(30);
    withoutKey.remove("hostKey");
    QJsonObject badKey = grant(30);
    badKey.insert("hostKey", "no es base64url!");
    // One body has no key, the other has characters outside the base64url alphabet; both end in
    // the same way.
    for (const QJsonObject& body : {withoutKey, badKey}) {
        const int ends = requestsOn(anonymousEnds);
        grantOnce(body);
        makeSession();
        start();
        EXPECT_EQ(session->state(),
                  ViewerSession::State::closed(QStringLiteral("Actualiza Orvane para conectarte")));
        settle();
        // The key is checked before the relay address is asked for.
        EXPECT_EQ(requestsOn(relays), 0);
        // The service has already opened the grant when the key turns out unusable, so the session
        // must end it.
        EXPECT_EQ(requestsOn(anonymousEnds), ends + 1);
        // engine() is there to ask, so the viewer is made even though the grant is refused; only
        // its connection is missing.
        EXPECT_FALSE(engine().connection);
    }
}

TEST_F(Opening, AFailureOfTheWebServiceClosesWithItsText) {
    // Only the relay request fails; the grant before it is answered as usual, which leaves a grant
    // to give back.
    ASSERT_TRUE(web.script(
        "GET", relays, {.status = 503, .body = R"({"error":{"code":"BUSY","message":"Servicio ocupado"}})"}));
    makeSession();
    start();
    EXPECT_EQ(session->state(), ViewerSession::State::closed(QStringLiteral("Servicio ocupado")));
    settle();
    EXPECT_EQ(requestsOn(anonymousEnds), 1) << "the grant obtained is given back";
}

TEST_F(Opening, ARemoteIDNoDeviceHasIsSaidInTheUsersLanguage) {
    const QByteArray language = qgetenv("LANGUAGE");
    const std::pair<QByteArray, QString> cases[] = {
        {"es", QStringLiteral("No hay ningún equipo con ese ID")},
        {"en", QStringLiteral("No computer has that ID")},
    };
    for (const auto& [preference, text] : cases) {
        // The preference takes effect for the next session in the same process, without a restart.
        qputenv("LANGUAGE", preference);
        // The service's own words for it are English.
        ASSERT_TRUE(web.script(
            "POST", anonymousGrants,
            {.status = 404, .body = R"({"error":{"code":"NOT_FOUND","message":"device not found"}})"}));
        makeSession();
        start();
        EXPECT_EQ(session->state(), ViewerSession::State::closed(text));
    }
    qputenv("LANGUAGE", language);
}

TEST_F(Opening, ArgumentsTheEngineRefusesCloseTheSessionAndEndTheGrant) {
    // Set before start, so that the viewer already holds the error when the session calls connect
    // on it.
    prepareViewer = [](FakeViewer& viewer) {
        viewer.connectError = bindings::CoreError::invalidArgument("la huella del servidor no es válida");
    };
    makeSession();
    start();
    EXPECT_EQ(session->state(),
              ViewerSession::State::closed(QStringLiteral("la huella del servidor no es válida")));
    // A viewer whose connect was refused is still closed. The rig keeps it in viewers, so it can
    // be examined after the session has let it go.
    EXPECT_TRUE(engine().closed);
    EXPECT_EQ(session->viewer(), nullptr);
    settle();
    EXPECT_EQ(requestsOn(anonymousEnds), 1);
}

TEST_F(Opening, ClosingWhileTheGrantIsAskedForEndsTheGrantAndConnectsNothing) {
    ASSERT_TRUE(web.script("POST", anonymousGrants, {.delay = 200ms}));
    makeSession();
    // Called directly so that the test goes on while the grant is still pending, held back by the
    // 200 ms delay.
    session->start(api, viewerComputer.identity, false);
    EXPECT_EQ(session->state().text(), QStringLiteral("Pidiendo acceso…"));
    session->close();
    EXPECT_EQ(session->state(), ViewerSession::State::closed(QStringLiteral("Sesión cerrada")));
    // The end can only be sent once the grant's answer has brought its id, so its count is awaited
    // before settle().
    ASSERT_TRUE(waitUntil([&] { return requestsOn(anonymousEnds) == 1; }));
    settle();
    EXPECT_FALSE(engine().connection);
    // The late answer to the grant must not replace the closed state.
    EXPECT_EQ(session->state(), ViewerSession::State::closed(QStringLiteral("Sesión cerrada")));
    const auto ended = web.lastRequest(anonymousEnds);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->json().value("deviceId").toString(), viewerComputer.identity.deviceID);
}

TEST_F(Opening, ASessionClosedAndLetGoWhileItOpensStillEndsItsGrant) {
    // As the application closes a session: close() and then the session is destroyed.
    const struct {
        const char* method;
        const QString& pending;
    } cases[] = {{"POST", anonymousGrants}, {"GET", relays}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending.toStdString());
        const int ends = requestsOn(anonymousEnds);
        ASSERT_TRUE(web.script(c.method, c.pending, {.delay = 200ms}));
        makeSession();
        session->start(api, viewerComputer.identity, false);
        session->close();
        // Nothing is left of the session when the answer arrives, so ending the grant may not
        // depend on the session object being alive.
        session.reset();
        EXPECT_TRUE(waitUntil([&] { return requestsOn(anonymousEnds) == ends + 1; }));
        settle();
        EXPECT_FALSE(engine().connection);
    }
}

TEST_F(Opening, ClosingEndsTheConnectionAndTheGrantOnce) {
    makeSession();
    startConnected();
    int changes = 0;
    // Connected after the session is up, so only the changes made by closing are counted. The
    // second close() adds neither a change nor another end request.
    QObject::connect(session.get(), &ViewerSession::stateChanged, [&] { ++changes; });
    session->close();
    EXPECT_TRUE(engine().closed);
    EXPECT_EQ(session->viewer(), nullptr);
    EXPECT_EQ(session->state(), ViewerSession::State::closed(QStringLiteral("Sesión cerrada")));
    session->close();
    EXPECT_EQ(changes, 1);
    settle();
    EXPECT_EQ(requestsOn(anonymousEnds), 1);
    // The grant is over: its heartbeat stopped with it.
    advance(5min);
    settle();
    EXPECT_EQ(requestsOn(anonymousHeartbeats), 0);
}

TEST_F(Opening, ClosingAClosedSessionKeepsItsReason) {
    makeSession();
    startConnected();
    // The engine closes the session first; the close() that follows must not overwrite its reason
    // with the text for a local close.
    report([](bindings::ViewerDelegate& engine) { engine.onClosed("El otro equipo cerró la sesión"); });
    session->close();
    EXPECT_EQ(session->state(),
              ViewerSession::State::closed(QStringLiteral("El otro equipo cerró la sesión")));
}

TEST_F(Opening, ASessionDroppedWithoutClosingKeepsItsGrant) {
    makeSession();
    startConnected();
    // Destruction alone neither ends the grant nor closes the engine viewer: both are the work of
    // close(), which an owner has to call first.
    session.reset();
    settle();
    EXPECT_EQ(requestsOn(anonymousEnds), 0);
    EXPECT_FALSE(engine().closed);
}

TEST_F(Opening, StatisticsAreSampledOnlyWhileConnected) {
    makeSession();
    // Leaves the session waiting for the host, short of connected, so the two seconds that follow
    // must bring no sample.
    start();
    int changes = 0;
    QObject::connect(session.get(), &ViewerSession::statsChanged, [&] { ++changes; });
    advance(2s);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(session->stats(), kit::StatsSnapshot::empty());
}

}  // namespace
}  // namespace ov::app::testing
