// The operations of the web client against the web fixture: sign-in and the
// account, devices, sessions and keys, with each operation's special cases.
#include "services/web/failure.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::services {
namespace {

using OperationsTest = WebFixtureTest;
using std::chrono::milliseconds;

// The account that the tests share; each one has to send a code to it before it can sign in with a
// real one.
constexpr const char* email = "ana@orvane.test";

TEST_F(OperationsTest, SignsInWithTheMailedCodeAndKeepsTheToken) {
    // Starts with a token already set, so that the test can tell a replaced token from one that
    // was merely kept.
    auto api = client(QStringLiteral("old"));
    ASSERT_TRUE(await(api.sendCode(email)).ok());
    const auto code = web.service().codeFor(email);
    ASSERT_TRUE(code.has_value());

    const auto user = await(api.signIn(email, *code));
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(*user, (RemoteAPI::User{QStringLiteral("ana"), email}));
    // The sign-in request must not carry the old token, although the client held one when it was
    // sent.
    EXPECT_EQ(last("api/auth/sign-in/email-otp").request.header("authorization"), std::nullopt);
    ASSERT_TRUE(api.token().has_value());
    EXPECT_NE(*api.token(), QStringLiteral("old"));

    // Goes out with the new token, so the same user coming back shows that the stored token really
    // works.
    const auto current = await(api.currentUser());
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(*current, std::optional<RemoteAPI::User>(*user));
}

TEST_F(OperationsTest, WrongCodesGiveTheSignInTexts) {
    auto api = client();
    ASSERT_TRUE(await(api.sendCode(email)).ok());
    // Picks a code that is surely wrong: 000000, unless that happens to be the real one, and then
    // 111111.
    const QString wrong = *web.service().codeFor(email) == "000000" ? "111111" : "000000";
    // One text for each try in a row with the same code: the third reports too many attempts, and
    // the fourth falls back to the plain text. The order matters, as the service counts the tries.
    const char* expected[] = {"El código no es correcto", "El código no es correcto",
                              "Demasiados intentos; pide un código nuevo", "El código no es correcto"};
    for (const char* text : expected) {
        const auto result = await(api.signIn(email, wrong));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(userText(result.error()), QString::fromUtf8(text));
    }
    // Four refusals leave the client without a token.
    EXPECT_EQ(api.token(), std::nullopt);
}

TEST_F(OperationsTest, SignInAnswerRules) {
    // Each row is an answer and what must become of it. A 201 is refused even with the header and
    // a good user, and the old token stays. A 200 without the header is a failure of its own. A
    // 200 with the header but no user fails to decode, yet the token is already replaced: the
    // header is taken before the body is read.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        bool header;
        bool decodeError;
        std::optional<Failure> failure;
        bool tokenReplaced;
    } cases[] = {
        {"201 with the header", 201, R"({"user":{"name":"a","email":"b"}})", true, false,
         Failure{201, "HTTP_201", "Error 201"}, false},
        {"200 without the header", 200, R"({"user":{"name":"a","email":"b"}})", false, false,
         noTokenFailure(), false},
        {"200 with the header and no user", 200, "{}", true, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        auto api = client(QStringLiteral("old"));
        testing::HeaderList headers;
        // The name is written in mixed case, and HTTP header names are compared without regard to
        // case.
        if (c.header) headers.append(qMakePair(QByteArray("Set-Auth-Token"), QByteArray("new")));
        answer("POST", "api/auth/sign-in/email-otp", c.status, c.body, headers);
        const auto result = await(api.signIn(email, QStringLiteral("123456")));
        ASSERT_FALSE(result.ok()) << c.name;
        // The row without an expected failure ends in a DecodeError, which the next check covers.
        if (c.failure) {
            EXPECT_EQ(failureOf(result.error()), *c.failure) << c.name;
        }
        EXPECT_EQ(std::holds_alternative<DecodeError>(result.error()), c.decodeError) << c.name;
        EXPECT_EQ(api.token(), c.tokenReplaced ? QStringLiteral("new") : QStringLiteral("old")) << c.name;
    }
}

TEST_F(OperationsTest, SignInPassesTheNetworkErrorOn) {
    auto api = client();
    ASSERT_TRUE(web.script("POST", "api/auth/sign-in/email-otp", {.drop = true, .times = 0}));
    const auto result = await(api.signIn(email, QStringLiteral("123456")));
    ASSERT_FALSE(result.ok());
    // A dropped connection has no HTTP status, so the error must be the transport kind and not a
    // Failure.
    const auto* transport = std::get_if<TransportError>(&result.error());
    ASSERT_NE(transport, nullptr);
    // The code comes from the network layer, where 0 would mean no error.
    EXPECT_NE(transport->code, 0);
    EXPECT_FALSE(userText(result.error()).isEmpty());
}

TEST_F(OperationsTest, ASignInWithNoAnswerSaysWhyInTheUsersLanguage) {
    // The variable belongs to the whole process, so its value is kept here and put back after the
    // loop for the tests that follow.
    const QByteArray language = qgetenv("LANGUAGE");
    // Two ways to get no answer, each with a text of its own. The late reply waits three times
    // short_timeout, longer than the client is willing to wait.
    const struct {
        const char* name;
        testing::ScriptedReply reply;
        const char* spanish;
        const char* english;
    } cases[] = {
        {"connection dropped",
         {.drop = true, .times = 0},
         "No se ha podido conectar con el servidor.",
         "Could not connect to the server."},
        {"no answer in time",
         {.delay = 3 * short_timeout, .times = 0},
         "El servidor no ha respondido a tiempo.",
         "The server did not answer in time."},
    };
    for (const auto& c : cases) {
        // A service of its own: the network layer may try a dropped request again.
        testing::WebFixture service;
        ASSERT_TRUE(service.script("POST", "api/auth/sign-in/email-otp", c.reply));
        auto api = client(std::nullopt, service.baseUrl());
        const auto result = await(api.signIn(email, QStringLiteral("123456")));
        ASSERT_FALSE(result.ok()) << c.name;
        ASSERT_TRUE(std::holds_alternative<TransportError>(result.error())) << c.name;
        // The same error is turned into text twice. The language is looked up when userText is
        // called, so an error holds no finished sentence and can outlive a change of language.
        qputenv("LANGUAGE", "es");
        EXPECT_EQ(userText(result.error()), QString::fromUtf8(c.spanish)) << c.name;
        qputenv("LANGUAGE", "en");
        EXPECT_EQ(userText(result.error()), QString::fromUtf8(c.english)) << c.name;
    }
    qputenv("LANGUAGE", language);
}

TEST_F(OperationsTest, CurrentUserReadsAnythingButAUserAsNone) {
    auto api = client(QStringLiteral("unknown"));
    // A token that the service does not know is no error here: the call succeeds and says that
    // nobody is signed in.
    const auto none = await(api.currentUser());
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
    // An object without a user, a null user and an empty body all read as nobody signed in, as
    // long as the status is 200.
    for (const QByteArray& body : {QByteArray("{}"), QByteArray(R"({"user":null})"), QByteArray()}) {
        answer("GET", "api/auth/get-session", 200, body);
        const auto result = await(api.currentUser());
        ASSERT_TRUE(result.ok()) << body.toStdString();
        EXPECT_EQ(*result, std::nullopt);
    }
    // A 401 is different: it comes back as a failure with the text for an expired session, not as
    // an absent user.
    answer("GET", "api/auth/get-session", 401, R"({"code":"UNAUTHORIZED"})");
    const auto expired = await(api.currentUser());
    ASSERT_FALSE(expired.ok());
    EXPECT_EQ(failureOf(expired.error()).message, QStringLiteral("Tu sesión ha caducado; vuelve a entrar"));
}

TEST_F(OperationsTest, SignOutClearsTheTokenWhateverTheAnswer) {
    auto api = client();
    ASSERT_TRUE(await(api.sendCode(email)).ok());
    ASSERT_TRUE(await(api.signIn(email, *web.service().codeFor(email))).ok());
    // Copied before signOut clears it, to check below which token was sent and to try it again.
    const QString token = *api.token();
    await(api.signOut());
    EXPECT_EQ(api.token(), std::nullopt);
    // The client still sends its token with the request and drops it only for itself.
    EXPECT_EQ(last("api/auth/sign-out").request.header("authorization"), "Bearer " + token.toUtf8());
    // A second client with the old token finds no user, so the service has ended the session too
    // and not just the first client.
    auto again = client(token);
    EXPECT_EQ(*await(again.currentUser()), std::nullopt);

    // With the connection dropped the service never answers, and the client must forget its token
    // all the same.
    ASSERT_TRUE(web.script("POST", "api/auth/sign-out", {.drop = true, .times = 0}));
    await(again.signOut());
    EXPECT_EQ(again.token(), std::nullopt);
}

TEST_F(OperationsTest, AccountDevices) {
    auto api = client();
    ASSERT_TRUE(await(api.sendCode(email)).ok());
    ASSERT_TRUE(await(api.signIn(email, *web.service().codeFor(email))).ok());
    // An account that has just signed in has no devices.
    EXPECT_EQ(*await(api.devices()), QList<RemoteAPI::Device>{});

    const auto registration = await(api.registerAnonymous(QStringLiteral("Portátil"), QStringLiteral("0.1")));
    ASSERT_TRUE(registration.ok());
    // Puts together what the computer itself would keep: the two ids and the secret from its
    // registration.
    const DeviceIdentity identity{registration->device.id, registration->secret,
                                  registration->device.remoteId};
    EXPECT_EQ(identity.remoteID.size(), 9);

    // Needs both sides: the account token in the client and the secret in the identity. The name
    // given here replaces the one from registration.
    const auto claimed = await(api.claim(identity, QStringLiteral("Mi portátil")));
    ASSERT_TRUE(claimed.ok());
    EXPECT_EQ(claimed->id, identity.deviceID);
    EXPECT_EQ(claimed->name, QStringLiteral("Mi portátil"));
    ASSERT_TRUE(await(api.renameDevice(identity.deviceID, QStringLiteral("Oficina"))).ok());
    // Adds a device to the account directly, without an anonymous registration or a claim.
    const auto registered = await(api.registerDevice(QStringLiteral("Otro")));
    ASSERT_TRUE(registered.ok());
    EXPECT_EQ(registered->platform, std::optional<QString>(QStringLiteral("linux")));

    const auto devices = await(api.devices());
    ASSERT_TRUE(devices.ok());
    ASSERT_EQ(devices->size(), 2);
    // The claimed device comes first, with the name from renameDevice rather than the one from
    // claim.
    EXPECT_EQ((*devices)[0].name, QStringLiteral("Oficina"));
    EXPECT_EQ((*devices)[0].remoteId, identity.remoteID);
    EXPECT_EQ((*devices)[1], *registered);

    // A client without an account token gets 401, even though it presents the right identity and
    // secret.
    const auto stranger = await(client().claim(identity, std::nullopt));
    ASSERT_FALSE(stranger.ok());
    EXPECT_EQ(failureOf(stranger.error()).status, 401);
}

TEST_F(OperationsTest, OneBadDeviceFailsTheList) {
    auto api = client(QStringLiteral("t"));
    // The first device is good; the second has 1 where a boolean belongs.
    answer(
        "GET", "api/v1/devices", 200,
        R"({"devices":[{"id":"a","remoteId":"1","name":"n"},{"id":"b","remoteId":"2","name":"m","online":1}]})");
    const auto devices = await(api.devices());
    ASSERT_FALSE(devices.ok());
    const auto* decode = std::get_if<DecodeError>(&devices.error());
    ASSERT_NE(decode, nullptr);
    // The detail gives the path to the bad value, counting from zero, so a broken answer can be
    // traced to its element and field.
    EXPECT_EQ(decode->detail, QStringLiteral("devices[1].online: expected a boolean"));
}

// For these operations the status alone decides. Both bodies are broken JSON and would fail if
// anything tried to read them.
TEST_F(OperationsTest, AnswersWithoutAResultAreNotRead) {
    auto api = client(QStringLiteral("t"));
    // The path is the pattern with its placeholder, which also catches the request for device "d"
    // below.
    answer("PATCH", "api/v1/devices/{id}", 200, "not json");
    EXPECT_TRUE(await(api.renameDevice(QStringLiteral("d"), QStringLiteral("n"))).ok());
    answer("POST", "api/auth/email-otp/send-verification-otp", 200, "[1,2");
    EXPECT_TRUE(await(api.sendCode(email)).ok());
}

TEST_F(OperationsTest, RelayAndSigningKeys) {
    auto api = client();
    // Asked before setRelay, so the service has no relay to give and says so with a code of its
    // own.
    const auto missing = await(api.relay());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(failureOf(missing.error()).code, QStringLiteral("NO_RELAY"));

    web.service().setRelay(testing::RelayAddress{QStringLiteral("127.0.0.1"), 4433, QStringLiteral("ab01")});
    EXPECT_EQ(*await(api.relay()),
              (RemoteAPI::Relay{QStringLiteral("127.0.0.1"), 4433, QStringLiteral("ab01")}));

    const auto keys = await(api.signingKeys());
    ASSERT_TRUE(keys.ok());
    const auto& published = web.service().signingPublicKey();
    // Compares raw bytes: the key document carries base64url text, which signingKeys has already
    // decoded.
    EXPECT_EQ(*keys, QList<QByteArray>{QByteArray(reinterpret_cast<const char*>(published.data()), 32)});

    // Right type and curve, but six base64url characters hold only 36 bits, that is 4 whole bytes
    // instead of 32. The key is passed over, and with none left the answer counts as publishing no
    // keys.
    answer("GET", ".well-known/jwks.json", 200, R"({"keys":[{"kty":"OKP","crv":"Ed25519","x":"AAECAw"}]})");
    const auto short_key = await(api.signingKeys());
    ASSERT_FALSE(short_key.ok());
    EXPECT_EQ(failureOf(short_key.error()), noKeysFailure());
}

}  // namespace
}  // namespace ov::services
