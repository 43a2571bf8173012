// The request routine against the web fixture: addresses, headers, bodies,
// statuses and the failures of requests that get no answer.
#include <QJsonDocument>
#include <QNetworkReply>

#include <functional>
#include <memory>

#include "services/web/failure.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::services {
namespace {

using RequestTest = WebFixtureTest;

// Builds a fresh client for each base. The logged target must have one slash between base and path
// whether or not the base ends in one, and a path already in the base stays in front: root + "/x"
// gives "/x/api/v1/relay".
TEST_F(RequestTest, ComposesThePathUnderTheBaseAddress) {
    // Cuts the trailing slash of the fixture's address, so that each case decides for itself how
    // its base ends.
    const QString root = web.baseUrl().toString().chopped(1);
    const struct {
        QString base;
        const char* target;
    } cases[] = {
        {root, "/api/v1/relay"},
        {root + "/", "/api/v1/relay"},
        {root + "/x", "/x/api/v1/relay"},
    };
    for (const auto& c : cases) {
        (void)await(client(std::nullopt, QUrl(c.base)).relay());
        // last() needs a list that is not empty, so a client that sent nothing has to stop the
        // test here.
        ASSERT_FALSE(web.requests().isEmpty());
        EXPECT_EQ(web.requests().last().request.target, QByteArray(c.target)) << c.base.toStdString();
    }
}

// A space is percent-encoded, but a slash is not: "a/b" becomes two path segments, the request no
// longer fits the wake route, and the fixture logs it with an empty route.
TEST_F(RequestTest, IdentifiersGoIntoThePathAsTheyStand) {
    auto api = client(QStringLiteral("t"));
    (void)await(api.wakeDevice(QStringLiteral("a b")));
    EXPECT_EQ(web.requests().last().request.target, QByteArray("/api/v1/devices/a%20b/wake"));
    EXPECT_EQ(web.requests().last().route, QStringLiteral("api/v1/devices/{id}/wake"));
    (void)await(api.wakeDevice(QStringLiteral("a/b")));
    EXPECT_EQ(web.requests().last().request.target, QByteArray("/api/v1/devices/a/b/wake"));
    EXPECT_EQ(web.requests().last().route, QString());
}

// No token and an empty token differ: std::nullopt leaves the header out, while an empty string
// still sends "Bearer " with nothing after it. The relay and anonymous routes carry no header even
// when the client holds a token.
TEST_F(RequestTest, BearerTokenOnAccountRoutesOnly) {
    const struct {
        std::optional<QString> token;
        std::optional<QByteArray> header;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), QByteArray("Bearer ")},
        {QStringLiteral("abc"), QByteArray("Bearer abc")},
    };
    for (const auto& c : cases) {
        auto api = client(c.token);
        (void)await(api.devices());
        EXPECT_EQ(last("api/v1/devices").request.header("authorization"), c.header);
        (void)await(api.relay());
        EXPECT_EQ(last("api/v1/relay").request.header("authorization"), std::nullopt);
        (void)await(api.registerAnonymous(QStringLiteral("n"), QStringLiteral("1.0")));
        EXPECT_EQ(last("api/v1/anon/devices").request.header("authorization"), std::nullopt);
    }
}

// The token has to be read inside the call to devices(), not when the task is awaited: the first
// request must still carry "first" although setToken() runs before anything waits for it.
TEST_F(RequestTest, EachRequestReadsTheTokenWhenItIsBuilt) {
    auto api = client(QStringLiteral("first"));
    // The delay keeps the first request unanswered while the token changes.
    ASSERT_TRUE(web.script("GET", "api/v1/devices", {.delay = std::chrono::milliseconds(50)}));
    auto pending = api.devices();
    api.setToken(QStringLiteral("second"));
    (void)await(std::move(pending));
    EXPECT_EQ(last("api/v1/devices").request.header("authorization"), QByteArray("Bearer first"));
    (void)await(api.devices());
    EXPECT_EQ(last("api/v1/devices").request.header("authorization"), QByteArray("Bearer second"));
}

// Posts with nothing to say carry neither a body nor a content type. Signing out differs: it sends
// an empty JSON object and so has to name its type.
TEST_F(RequestTest, BodiesAndContentType) {
    auto api = client(QStringLiteral("t"));
    (void)await(api.heartbeat(QStringLiteral("s1")));
    (void)await(api.endSession(QStringLiteral("s1")));
    (void)await(api.wakeDevice(QStringLiteral("d1")));
    for (const char* route :
         {"api/v1/sessions/{id}/heartbeat", "api/v1/sessions/{id}/end", "api/v1/devices/{id}/wake"}) {
        // Looks the request up by its route, so the later calls do not hide the earlier ones.
        const auto request = last(route).request;
        EXPECT_TRUE(request.body.isEmpty()) << route;
        EXPECT_EQ(request.header("content-type"), std::nullopt) << route;
    }
    await(api.signOut());
    EXPECT_EQ(last("api/auth/sign-out").request.body, QByteArray("{}"));
    EXPECT_EQ(last("api/auth/sign-out").request.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(last("api/auth/sign-out").request.header("accept"), std::nullopt);
}

// Compares each body as compact JSON. QJsonObject keeps its keys sorted, so the expected texts
// list them alphabetically, whatever order the client added them in. The identity's third value,
// "123456789", belongs in none of these bodies.
TEST_F(RequestTest, RequestBodies) {
    auto api = client(QStringLiteral("t"));
    const DeviceIdentity identity{QStringLiteral("dev-1"), QStringLiteral("s3cret"),
                                  QStringLiteral("123456789")};
    // 32 bytes are 256 bits, which at 6 bits a character need 43 characters; with padding there
    // would be 44. Three bytes of 7 encode as "BwcH" and the two left over as "Bwc", so key64 ends
    // without "=".
    const QByteArray key(32, '\x07');
    const QString key64 = QStringLiteral("BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc");
    // Parses the logged body and writes it again, so that only the content counts and not the
    // spacing the client used.
    const auto body = [&](const char* route) {
        return QJsonDocument(last(route).json()).toJson(QJsonDocument::Compact);
    };

    (void)await(api.claim(identity, std::nullopt));
    // Without a name the key is left out altogether, not sent as null or as an empty string.
    EXPECT_EQ(body("api/v1/devices/claim"), R"({"deviceId":"dev-1","secret":"s3cret"})");
    (void)await(api.claim(identity, QStringLiteral("Mi Mac")));
    EXPECT_EQ(body("api/v1/devices/claim"), R"({"deviceId":"dev-1","name":"Mi Mac","secret":"s3cret"})");
    (void)await(api.sendCode(QStringLiteral("a@x.es")));
    EXPECT_EQ(body("api/auth/email-otp/send-verification-otp"), R"({"email":"a@x.es","type":"sign-in"})");
    (void)await(api.renameDevice(QStringLiteral("dev-1"), QStringLiteral("Nuevo")));
    EXPECT_EQ(body("api/v1/devices/{id}"), R"({"name":"Nuevo"})");
    (void)await(api.registerDevice(QStringLiteral("Equipo")));
    // The caller gives only the name here; the client adds the version and platform itself.
    // registerAnonymous() below takes the version from its caller.
    EXPECT_EQ(body("api/v1/devices"), R"({"appVersion":"orvane-0.1","name":"Equipo","platform":"linux"})");
    (void)await(api.deviceToken(QStringLiteral("dev-1"), key));
    EXPECT_EQ(body("api/v1/devices/{id}/token"), QStringLiteral(R"({"publicKey":"%1"})").arg(key64).toUtf8());
    EXPECT_EQ(key64.size(), 43);
    (void)await(api.startSession(QStringLiteral("987654321"), key));
    EXPECT_EQ(body("api/v1/sessions"),
              QStringLiteral(R"({"targetRemoteId":"987654321","viewerKey":"%1"})").arg(key64).toUtf8());
    (void)await(api.registerAnonymous(QStringLiteral("Equipo"), QStringLiteral("0.1")));
    EXPECT_EQ(body("api/v1/anon/devices"), R"({"appVersion":"0.1","name":"Equipo","platform":"linux"})");
    (void)await(api.anonymousDeviceToken(identity, key, QStringLiteral("0.1 (7)")));
    EXPECT_EQ(last("api/v1/anon/devices/{id}/token").request.target, "/api/v1/anon/devices/dev-1/token");
    // The raw string needs the delimiter j: the text holds )" after the 7, which would end a plain
    // R"( literal early.
    EXPECT_EQ(body("api/v1/anon/devices/{id}/token"),
              QStringLiteral(R"j({"appVersion":"0.1 (7)","publicKey":"%1","secret":"s3cret"})j")
                  .arg(key64)
                  .toUtf8());
    (void)await(api.anonymousSession(identity, QStringLiteral("987654321"), key));
    EXPECT_EQ(body("api/v1/anon/sessions"),
              QStringLiteral(
                  R"({"deviceId":"dev-1","secret":"s3cret","targetRemoteId":"987654321","viewerKey":"%1"})")
                  .arg(key64)
                  .toUtf8());
    (void)await(api.anonymousSessionHeartbeat(identity, QStringLiteral("s9")));
    // The session's id goes into the path here, so the body has to name the device. In the token
    // request above it is the device's id that goes into the path, and the body leaves it out.
    EXPECT_EQ(last("api/v1/anon/sessions/{id}/heartbeat").request.target,
              "/api/v1/anon/sessions/s9/heartbeat");
    EXPECT_EQ(body("api/v1/anon/sessions/{id}/heartbeat"), R"({"deviceId":"dev-1","secret":"s3cret"})");
    (void)await(api.anonymousEndSession(identity, QStringLiteral("s9")));
    EXPECT_EQ(body("api/v1/anon/sessions/{id}/end"), R"({"deviceId":"dev-1","secret":"s3cret"})");
}

// An absent network and an empty one are different messages: std::nullopt drops the key, while a
// default Network is sent with an empty card list and an explicit null for the gateway.
TEST_F(RequestTest, HeartbeatBodyCarriesTheNetworkOnlyWhenGiven) {
    auto api = client();
    const DeviceIdentity identity{QStringLiteral("dev-1"), QStringLiteral("s"), QStringLiteral("1")};
    const auto body = [&] {
        return QJsonDocument(last("api/v1/anon/devices/{id}/heartbeat").json())
            .toJson(QJsonDocument::Compact);
    };
    (void)await(api.anonymousHeartbeat(identity, std::nullopt));
    EXPECT_EQ(body(), R"({"secret":"s"})");
    (void)await(api.anonymousHeartbeat(identity, RemoteAPI::Network{}));
    EXPECT_EQ(body(), R"({"network":{"cards":[],"gatewayMac":null},"secret":"s"})");
}

// The status alone decides for a call that needs no data from its answer: 200 and 299 succeed even
// with a body that is not JSON. The range ends before 300, which without a Location header has
// nowhere to lead and counts as a failure.
TEST_F(RequestTest, StatusDecidesSuccess) {
    auto api = client(QStringLiteral("t"));
    for (int status : {200, 204, 299}) {
        // A scripted answer serves one request, so each turn scripts its own. The body is empty
        // for 204 because HTTP allows that status no content.
        answer("POST", "api/v1/sessions/{id}/heartbeat", status, status == 204 ? "" : "not json at all");
        EXPECT_TRUE(await(api.heartbeat(QStringLiteral("s"))).ok()) << status;
    }
    for (int status : {300, 400, 404, 500}) {
        answer("POST", "api/v1/sessions/{id}/heartbeat", status);
        const auto result = await(api.heartbeat(QStringLiteral("s")));
        ASSERT_FALSE(result.ok()) << status;
        EXPECT_EQ(failureOf(result.error()), failure(status, {})) << status;
    }
}

// The code comes through as the server sent it, but the text depends on the status: 429 and 401
// get a fixed text, which for 401 replaces the server's "x", while 400 keeps the server's "m". The
// last case also has its code and message nested under "error".
TEST_F(RequestTest, ErrorBodiesArriveThroughTheMapping) {
    auto api = client(QStringLiteral("t"));
    const struct {
        int status;
        QByteArray body;
        Failure expected;
    } cases[] = {
        {429, R"({"code":"INVALID_OTP"})", {429, "INVALID_OTP", "Demasiadas peticiones; espera un momento"}},
        {401,
         R"({"code":"UNAUTHORIZED","message":"x"})",
         {401, "UNAUTHORIZED", "Tu sesión ha caducado; vuelve a entrar"}},
        {400, R"({"error":{"code":"X","message":"m"}})", {400, "X", "m"}},
    };
    for (const auto& c : cases) {
        answer("GET", "api/v1/devices", c.status, c.body);
        const auto result = await(api.devices());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(failureOf(result.error()), c.expected);
    }
}

// A broken connection and an answer that comes too late must end in the same failure, so callers
// need not tell them apart.
TEST_F(RequestTest, NoAnswerIsOffline) {
    auto api = client(QStringLiteral("t"));
    // The network layer sends a request again when its connection closes
    // before any answer, so every attempt is dropped.
    ASSERT_TRUE(web.script("GET", "api/v1/devices", {.drop = true, .times = 0}));
    const auto dropped = await(api.devices());
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(failureOf(dropped.error()), offlineFailure());
    EXPECT_EQ(userText(dropped.error()),
              QStringLiteral("No hay conexión con Orvane. Revisa tu conexión a internet."));

    // The answer is due after 4000 ms but the client gives up after 1000 ms, so the time-out
    // decides even on a slow machine.
    ASSERT_TRUE(web.script("GET", "api/v1/relay", {.delay = short_timeout * 4}));
    const auto late = await(api.relay());
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(failureOf(late.error()), offlineFailure());
}

TEST_F(RequestTest, NothingListensIsOffline) {
    QUrl closed = web.baseUrl();
    // Relies on no program listening on port 1 of this computer, so that the connection is
    // refused.
    closed.setPort(1);
    auto api = client(std::nullopt, closed);
    const auto result = await(api.relay());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(failureOf(result.error()), offlineFailure());
}

// Uses a manager of its own, since the fixture's has to live until the test ends. The task must
// finish during reset(), with no event loop running; the check for readiness comes before await(),
// which would otherwise wait for a reply that no longer exists.
TEST_F(RequestTest, ARequestWhoseNetworkManagerGoesFirstEndsOffline) {
    auto manager = std::make_unique<QNetworkAccessManager>();
    // The client is a temporary, gone at the end of this statement, so the task depends on neither
    // it nor, later, the manager.
    auto pending = RemoteAPI(*manager, web.baseUrl(), std::nullopt).relay();
    manager.reset();
    // The manager deleted the reply unfinished: no answer can come any more.
    ASSERT_TRUE(pending.isReady());
    const auto result = await(std::move(pending));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(failureOf(result.error()), offlineFailure());
}

// Counts the requests it is asked for and sends each to a closed local port.
class CountingNetwork : public QNetworkAccessManager {
public:
    int requests = 0;

protected:
    // QNetworkAccessManager passes get(), post() and the like through here. Dropping the request's
    // own address keeps the test on this computer even if the client does send, and the base class
    // still returns a real reply.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest&, QIODevice* data) override {
        ++requests;
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl("http://127.0.0.1:1/")), data);
    }
};

// The target lies in a block reserved for documentation. The refusal has its own failure, distinct
// from being offline, and holds for a request with the account's token as well as for a sign-in
// with a code.
TEST_F(RequestTest, PlainHttpToAnotherComputerIsNeverSent) {
    CountingNetwork counting;
    RemoteAPI api(counting, QUrl("http://192.0.2.1/"), QStringLiteral("t"));
    const auto devices = await(api.devices());
    ASSERT_FALSE(devices.ok());
    EXPECT_EQ(failureOf(devices.error()), insecureAddressFailure());
    const auto signIn = await(api.signIn(QStringLiteral("a@x"), QStringLiteral("123456")));
    ASSERT_FALSE(signIn.ok());
    EXPECT_EQ(failureOf(signIn.error()), insecureAddressFailure());
    // Zero shows that the client refused before it reached the network manager, rather than after
    // a failed connection.
    EXPECT_EQ(counting.requests, 0);
}

// The refused redirect becomes the result itself, with its status 302, and the fixture sees just
// the first request.
TEST_F(RequestTest, RedirectToPlainHttpElsewhereIsRefused) {
    auto api = client();
    answer("GET", "api/v1/relay", 302, {}, {{"Location", "http://192.0.2.1/api/v1/relay"}});
    const auto result = await(api.relay());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(failureOf(result.error()).status, 302);
    EXPECT_EQ(web.requests().size(), 1);
}

// The redirect leads back to the same route. The scripted 307 is used up by the first request, so
// the second gets the service's own answer, and port 4433 proves that it was followed.
TEST_F(RequestTest, RedirectOnThisComputerIsFollowed) {
    web.service().setRelay(testing::RelayAddress{QStringLiteral("127.0.0.1"), 4433, QStringLiteral("ab")});
    auto api = client();
    const QByteArray target = web.baseUrl().toString().toUtf8() + "api/v1/relay";
    answer("GET", "api/v1/relay", 307, {}, {{"Location", target}});
    const auto result = await(api.relay());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->port, 4433);
}

TEST_F(RequestTest, ARedirectToAnotherOriginIsNotFollowed) {
    // Another service on this computer: a different port is a different origin.
    testing::WebFixture elsewhere;
    ASSERT_TRUE(elsewhere.listening());
    auto api = client(QStringLiteral("token-de-la-cuenta"));
    const DeviceIdentity identity{QStringLiteral("d1"), QStringLiteral("secreto-del-equipo"),
                                  QStringLiteral("123456789")};
    // Gives 0 for success, so a redirect that was followed and answered well cannot pass for the
    // expected 302, 307 or 308.
    const auto statusOf = [](const auto& result) {
        return result.ok() ? 0 : failureOf(result.error()).status;
    };
    // The calls have different result types; wrapping each in a function that returns its status
    // lets one table hold them all.
    const struct {
        const char* method;
        const char* route;
        int status;
        std::function<int()> send;
    } cases[] = {
        {"GET", "api/v1/devices", 302, [&] { return statusOf(await(api.devices())); }},
        {"POST", "api/v1/anon/sessions", 307,
         [&] { return statusOf(await(api.anonymousSession(identity, QStringLiteral("987654321"), "k"))); }},
        {"POST", "api/v1/anon/devices/{id}/heartbeat", 308,
         [&] { return statusOf(await(api.anonymousHeartbeat(identity, std::nullopt))); }},
    };
    // Following would take credentials along: the GET carries the account's token, and 307 and 308
    // repeat the method and body, which here hold the device's secret.
    for (const auto& c : cases) {
        const QByteArray target = elsewhere.baseUrl().toString().toUtf8() + "api/v1/relay";
        answer(c.method, c.route, c.status, {}, {{"Location", target}});
        EXPECT_EQ(c.send(), c.status) << c.route;
    }
    // The status alone would not show a request that was sent on and then ignored; the other
    // fixture's empty log does.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Both tasks are still running when their client is destroyed, so they may not reach back into it.
// The network manager is the fixture's and stays alive, unlike in the test where the manager goes
// first.
TEST_F(RequestTest, AnOperationOutlivesItsClient) {
    // The delay keeps the sign-in unanswered until after api.reset(). The answer gives the user in
    // its body and the token in a header.
    ASSERT_TRUE(web.script("POST", "api/auth/sign-in/email-otp",
                           {.status = 200,
                            .body = R"({"user":{"name":"a","email":"b"}})",
                            .headers = {qMakePair(QByteArray("set-auth-token"), QByteArray("x"))},
                            .delay = std::chrono::milliseconds(50)}));
    auto api = std::make_unique<RemoteAPI>(network, web.baseUrl(), std::nullopt);
    auto signingIn = api->signIn(QStringLiteral("a@x"), QStringLiteral("123456"));
    auto signingOut = api->signOut();
    api.reset();
    EXPECT_TRUE(await(std::move(signingIn)).ok());
    // The sign-out may already have finished on the event loop of the await() above; await() then
    // returns without starting a loop.
    await(std::move(signingOut));
}

}  // namespace
}  // namespace ov::services
