/*
 * Checks the model's start-up run: restoring the account, finding or registering this computer's
 * identity, and starting the host with it. Tests run against a real private keyring or a keychain
 * in memory, with the web fixture answering and counting requests. Time moves by advancing a
 * virtual clock, after which tests wait for the event loop, because the work a timer sets off
 * finishes later. Several tests commit a new server address during a run, to check that an
 * identity stays with the service it belongs to.
 */
#include <gtest/gtest.h>
#include <QHostAddress>
#include <QTcpServer>

#include "services/keychain/keychain_store.hpp"
#include "services/keychain/secret_service_keychain.hpp"
#include "services/web/failure.hpp"
#include "tests/app/model/model_test_support.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* registerRoute = "api/v1/anon/devices";
constexpr const char* sessionRoute = "api/auth/get-session";

// Start-up against a real GNOME Keyring on a private bus.
class StartupKeyringTest : public ModelTest {
protected:
    void SetUp() override {
        // The base set-up prepares the fixture and settings; the keyring must then be unlocked
        // before a model looks for its identity in it.
        ModelTest::SetUp();
        keyring.startUnlocked();
    }

    // Declared before the keychain, so it is built first and destroyed after the fixture's own
    // reference to the keychain is gone.
    testing::PrivateKeyring keyring;
    std::shared_ptr<services::Keychain> keychain = std::make_shared<services::SecretServiceKeychain>();
};

TEST_F(StartupKeyringTest, FirstLaunchRegistersAndStoresTheIdentityUnderTheServerTheNextReusesIt) {
    auto first = makeModel(keychain);
    await(first->start());

    ASSERT_TRUE(first->identity().has_value()) << first->startupError().value_or(QString()).toStdString();
    EXPECT_FALSE(first->startupError().has_value());
    EXPECT_EQ(requestCount(registerRoute), 1);
    const auto registered = web.lastRequest(QString::fromLatin1(registerRoute))->json();
    EXPECT_EQ(registered.value(QLatin1String("name")).toString(), computerName);
    // The item is filed under the server's address as its account, which is how an identity stays
    // tied to one service.
    EXPECT_EQ(keyring.itemCount(AppModel::identityService, server()), 1);
    ASSERT_EQ(host->starts.size(), 1);
    EXPECT_EQ(host->starts[0], *first->identity());
    // The host gets the model's own client, not a second one to the same address.
    EXPECT_EQ(host->startedWith, first->api());
    EXPECT_EQ(host->startedWith->baseURL(), web.baseUrl());
    // Ends the first model before the second is made, as a relaunch would; what carries over is
    // the keyring and the settings.
    first.reset();

    auto second = makeModel(keychain);
    await(second->start());
    // Still one registration: the second model read the identity back from the keyring.
    EXPECT_EQ(requestCount(registerRoute), 1);
    ASSERT_EQ(host->starts.size(), 2);
    EXPECT_EQ(host->starts[1], host->starts[0]);
    EXPECT_EQ(second->identity(), host->starts[0]);
}

TEST_F(StartupKeyringTest, ALockedKeyringIsRetriedAndNeverRegistersAgain) {
    auto first = makeModel(keychain);
    await(first->start());
    ASSERT_TRUE(first->identity().has_value());
    const services::DeviceIdentity identity = *first->identity();
    first.reset();

    // The keyring is restarted locked, with the identity from the first run still stored in it.
    keyring.stop();
    keyring.startLocked();
    auto model = makeModel(keychain);
    await(model->start());
    EXPECT_TRUE(model->startupError().has_value());
    EXPECT_FALSE(model->identity().has_value());
    // The one start is the first model's; the second has not reached the host.
    EXPECT_EQ(host->starts.size(), 1u);
    // A locked keyring must not be taken for an empty one. Registering here would give this
    // computer a second identity although the first still exists.
    EXPECT_EQ(requestCount(registerRoute), 1);

    keyring.stop();
    keyring.startUnlocked();
    // Makes the retry due; the run it sets off then needs the event loop, hence the wait below.
    clock.advance(15s);
    ASSERT_TRUE(waitUntil([&] { return host->starts.size() == 2; }));
    EXPECT_EQ(host->starts[1], identity);
    EXPECT_FALSE(model->startupError().has_value());
    EXPECT_EQ(requestCount(registerRoute), 1);
}

// Start-up with a keychain in memory.
class StartupTest : public ModelTest {
protected:
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();

    // Files the token under the account service and the server's address, where start-up looks for
    // it. Call it before starting the model.
    void storeToken(const QString& token) {
        keychain->items.insert({AppModel::accountService, server()}, token.toUtf8());
    }
    bool tokenStored() const { return keychain->items.contains({AppModel::accountService, server()}); }
};

TEST_F(StartupTest, AFailedStartShowsItsErrorUntilARetrySucceedsWithOneTimerOfEachKind) {
    // The first two registrations fail and the third goes through to the fixture's normal answer.
    ASSERT_TRUE(web.script("POST", QString::fromLatin1(registerRoute), {.status = 503, .times = 2}));
    auto model = makeModel(keychain);
    // A QCoro task runs at once up to its first suspension, so this run is already under way when
    // start is called again below.
    QCoro::Task<> running = model->start();
    // A second start while the first waits does nothing.
    await(model->start());
    await(std::move(running));

    ASSERT_TRUE(model->startupError().has_value());
    EXPECT_FALSE(model->startupError()->isEmpty());
    EXPECT_TRUE(host->starts.isEmpty());
    // Where the host's state is shown, the failure is.
    EXPECT_EQ(host->startupFailures, QList<QString>{*model->startupError()});
    EXPECT_EQ(clock.activeTimers(), 2u);  // the retry and the device list

    clock.advance(15s);
    // The fixture counts a request before the model has handled the answer. Waiting for the second
    // timer too makes sure the next retry is set; otherwise the following advance could come too
    // early to fire it.
    ASSERT_TRUE(waitUntil([&] { return requestCount(registerRoute) == 2 && clock.activeTimers() == 2; }));
    EXPECT_TRUE(model->startupError().has_value());
    EXPECT_TRUE(host->starts.isEmpty());
    EXPECT_EQ(host->startupFailures.size(), 2);

    clock.advance(15s);
    ASSERT_TRUE(waitUntil([&] { return !host->starts.isEmpty(); }));
    EXPECT_FALSE(model->startupError().has_value());
    // Two refused attempts and the one that succeeded.
    EXPECT_EQ(requestCount(registerRoute), 3);
    EXPECT_EQ(clock.activeTimers(), 1u);  // the device list only

    // A successful run is never repeated.
    await(model->start());
    clock.advance(60s);
    EXPECT_EQ(host->starts.size(), 1);
    EXPECT_EQ(requestCount(registerRoute), 3);
}

TEST_F(StartupTest, WithTheServiceDownTheErrorSaysThereIsNoConnection) {
    QTcpServer closed;
    // Listening without naming a port makes the system pick a free one. Closing the socket then
    // leaves an address where nothing is expected to answer.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    settings().setValue(QStringLiteral("server"), QStringLiteral("http://127.0.0.1:%1/").arg(port));

    auto model = makeModel(keychain);
    await(model->start());
    EXPECT_EQ(model->startupError(), services::offlineFailure().userText());
    EXPECT_FALSE(model->identity().has_value());
    EXPECT_TRUE(host->starts.isEmpty());
}

TEST_F(StartupTest, TheIdentityIsStoredUnderTheAddressCommittedWhenTheRunBegan) {
    const QString first = server();
    // The delay keeps the registration unanswered while the address changes below, so the run
    // finishes under a different committed server from the one it began with.
    ASSERT_TRUE(web.script("POST", QString::fromLatin1(registerRoute), {.delay = 200ms}));
    auto model = makeModel(keychain);
    QCoro::Task<> running = model->start();
    model->setServer(QStringLiteral("http://127.0.0.1:1/"));
    await(std::move(running));

    // It belongs to the first service: the model, now at the second, does not take it as its own.
    EXPECT_FALSE(model->identity().has_value());
    // The identity is stored even though the model does not adopt it, so a later start under the
    // first address can find it instead of registering again.
    EXPECT_TRUE(keychain->items.contains({AppModel::identityService, first}));
    EXPECT_FALSE(keychain->items.contains({AppModel::identityService, model->server()}));
}

TEST_F(StartupTest, AStoredIdentityIsNotTakenWhenANewAddressWasCommittedWhileTheRunWaited) {
    const QString first = server();
    const services::DeviceIdentity firstIdentity{.deviceID = QStringLiteral("device-1"),
                                                 .secret = QStringLiteral("secret-1"),
                                                 .remoteID = QStringLiteral("123456789")};
    // Stored in advance, so this run has an identity to find and does not need to register, unlike
    // the test above.
    ASSERT_TRUE(services::KeychainStore(AppModel::identityService, keychain).set(firstIdentity, first).ok());
    // The account's question keeps the run waiting on the first service.
    storeToken(QStringLiteral("stored-token"));
    // A 500 leaves the token in place, and its delay holds the run open long enough for setServer
    // to come in between.
    ASSERT_TRUE(web.script("GET", QString::fromLatin1(sessionRoute), {.status = 500, .delay = 200ms}));
    auto model = makeModel(keychain);
    QCoro::Task<> running = model->start();
    model->setServer(QStringLiteral("http://127.0.0.1:1/"));
    await(std::move(running));

    // A later sign-in at the second service would hand it the first one's secret.
    EXPECT_FALSE(model->identity().has_value());
    EXPECT_EQ(requestCount(registerRoute), 0);
}

TEST_F(StartupTest, WithNoServerSetTheBuiltInOneIsUsedAndEveryAssignmentIsWritten) {
    // The built-in service's place is taken by the web fixture.
    defaultServer = server();
    // Takes away the address the base set-up wrote, so that the model falls back to defaultServer.
    settings().remove(QStringLiteral("server"));
    auto model = makeModel(keychain);
    EXPECT_EQ(model->server(), server());
    EXPECT_EQ(model->api()->baseURL(), web.baseUrl());
    await(model->start());
    EXPECT_EQ(requestCount(registerRoute), 1);
    EXPECT_EQ(host->starts.size(), 1);

    // Written even when it changes nothing.
    EXPECT_FALSE(settings().contains(QStringLiteral("server")));
    // Commits the address already in use. The check above shows that running on the default had
    // not written it, so the key can only come from this call.
    model->setServer(server());
    EXPECT_EQ(settings().value(QStringLiteral("server")).toString(), server());
}

// A server setting that names no address requests may go to, as a text
// edited outside the program leaves it.
struct StoredAddressCase {
    const char* name;
    // A QVariant and not a text, because one case stores a list.
    QVariant stored;
};

void PrintTo(const StoredAddressCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredAddressTest : public StartupTest, public ::testing::WithParamInterface<StoredAddressCase> {
protected:
    void SetUp() override {
        // Writes the usable fixture address first; the case's own value replaces it at the end of
        // this set-up.
        StartupTest::SetUp();
        ASSERT_TRUE(builtIn.listening());
        // The default points to a second, working fixture, so a model that fell back to it would
        // show up in that fixture's requests.
        defaultServer = builtIn.baseUrl().toString();
        settings().setValue(QStringLiteral("server"), GetParam().stored);
    }

    // Stands in for the built-in service.
    testing::WebFixture builtIn;
};

TEST_P(StoredAddressTest, ContactsNoServerSaysWhyAndWaitsForAnotherAddress) {
    const QString reason = QStringLiteral("La dirección del servidor no es válida");
    auto model = makeModel(keychain);
    await(model->start());
    EXPECT_EQ(model->startupError(), reason);
    EXPECT_EQ(host->startupFailures, QList<QString>{reason});
    EXPECT_TRUE(host->starts.isEmpty());
    EXPECT_NE(model->api()->baseURL(), builtIn.baseUrl());
    // Neither a retry nor a device refresh is due.
    EXPECT_EQ(clock.activeTimers(), 0u);
    // Advancing virtual time would fire any pending timer, and the short real wait lets a request
    // it caused arrive. Without both, the empty request lists below would prove little.
    clock.advance(60s);
    QTest::qWait(100);
    EXPECT_TRUE(builtIn.requests().isEmpty()) << builtIn.requests().size() << " requests";
    EXPECT_TRUE(web.requests().isEmpty());
    EXPECT_EQ(host->startupFailures.size(), 1);

    // Another text that names none is no better.
    model->setServer(QStringLiteral("orvane.example:443"));
    // Checked right after setServer without a wait: an unusable address is reported before the
    // call returns.
    EXPECT_EQ(host->startupFailures, (QList<QString>{reason, reason}));
    EXPECT_EQ(model->api()->baseURL(), QUrl());
    EXPECT_EQ(clock.activeTimers(), 0u);

    // A new address starts it.
    model->setServer(server());
    // Committing a usable address starts a run by itself, with no further call to start; the run
    // is asynchronous, so the test waits for the host.
    ASSERT_TRUE(waitUntil([&] { return host->starts.size() == 1; }));
    EXPECT_FALSE(model->startupError().has_value());
    EXPECT_EQ(requestCount(registerRoute), 1);
    EXPECT_TRUE(builtIn.requests().isEmpty());
}

// By URL syntax "localhost:8080" has the scheme "localhost" and no host. Plain http is refused for
// a remote name, although the fixture's own http address on this machine is accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredAddressTest,
    ::testing::Values(StoredAddressCase{"no_scheme", QStringLiteral("127.0.0.1:8080")},
                      StoredAddressCase{"name_and_port", QStringLiteral("localhost:8080")},
                      StoredAddressCase{"bare_name", QStringLiteral("servidor.ejemplo")},
                      StoredAddressCase{"other_scheme", QStringLiteral("ftp://x")},
                      StoredAddressCase{"http_elsewhere", QStringLiteral("http://remote.example")},
                      StoredAddressCase{"empty", QString()},
                      // A comma makes the settings file read a list.
                      StoredAddressCase{"list", QStringList{QStringLiteral("https://a.example/"),
                                                            QStringLiteral("https://b.example/")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, AComputerWithoutANameRegistersUnderTheWordForComputerInTheUsersLanguage) {
    // The variable belongs to the whole process, so its value is put back at the end for the tests
    // that follow.
    const QByteArray language = qgetenv("LANGUAGE");
    const struct {
        const char* language;
        const char* name;
    } cases[] = {{"es", "Equipo"}, {"en", "Computer"}};
    computerName.clear();
    for (const auto& c : cases) {
        // Without this the second pass would find the first one's identity and not register, and
        // lastRequest would return the Spanish request again.
        keychain->items.clear();
        // Set before the model is made, so the whole run sees this language.
        qputenv("LANGUAGE", c.language);
        auto model = makeModel(keychain);
        await(model->start());
        const auto registered = web.lastRequest(QString::fromLatin1(registerRoute))->json();
        EXPECT_EQ(registered.value(QLatin1String("name")).toString(), QString::fromLatin1(c.name))
            << c.language;
        EXPECT_EQ(registered.value(QLatin1String("appVersion")).toString(), "dev");
    }
    qputenv("LANGUAGE", language);
}

TEST_F(StartupTest, WithoutAStoredTokenNoAccountIsAskedFor) {
    auto model = makeModel(keychain);
    await(model->start());
    EXPECT_EQ(requestCount(sessionRoute), 0);
    EXPECT_FALSE(model->user().has_value());
}

struct RestoreCase {
    const char* name;
    testing::ScriptedReply reply;
    // True where both the stored token and the one in the client must be gone after start-up.
    bool forgotten;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}

class AccountRestoreTest : public StartupTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(AccountRestoreTest, ForgetsTheAccountOnlyWhenTheServiceDisownsTheToken) {
    storeToken(QStringLiteral("stored-token"));
    ASSERT_TRUE(web.script("GET", QString::fromLatin1(sessionRoute), GetParam().reply));
    auto model = makeModel(keychain);
    await(model->start());

    // The network layer sends a GET again once when the connection drops.
    EXPECT_GE(requestCount(sessionRoute), 1);
    EXPECT_EQ(web.lastRequest(QString::fromLatin1(sessionRoute))->request.header("authorization"),
              "Bearer stored-token");
    EXPECT_EQ(tokenStored(), !GetParam().forgotten);
    // The keychain and the client have to agree: a token is dropped from both or kept in both.
    EXPECT_EQ(model->api()->token().has_value(), !GetParam().forgotten);
    // Empty in the cases that keep the token too, because no answer named a user.
    EXPECT_FALSE(model->user().has_value());
    // Start-up goes on either way.
    EXPECT_TRUE(model->identity().has_value());
}

// A 401, or a successful answer without a user, says that the token is no longer valid. A 500 or a
// dropped connection says nothing about it, so the token is kept.
INSTANTIATE_TEST_SUITE_P(Answers, AccountRestoreTest,
                         ::testing::Values(RestoreCase{"unauthorized", {.status = 401}, true},
                                           RestoreCase{"no_user", {.status = 200, .body = "null"}, true},
                                           RestoreCase{"server_error", {.status = 500}, false},
                                           RestoreCase{"offline", {.drop = true, .times = 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, AStoredAccountIsRestoredWithItsDevices) {
    // A separate client signs in, so that the token comes from the fixture's service and is one it
    // will recognise when the model presents it.
    services::RemoteAPI client(network, web.baseUrl(), std::nullopt);
    ASSERT_TRUE(await(client.sendCode(email)).ok());
    // The code is read from the fixture's service, which has one for this address after sendCode;
    // the order of the two calls matters.
    ASSERT_TRUE(await(client.signIn(email, *web.service().codeFor(email))).ok());
    storeToken(*client.token());

    auto model = makeModel(keychain);
    await(model->start());
    ASSERT_TRUE(model->user().has_value());
    EXPECT_EQ(model->user()->email, email);
    // The device list is fetched once as part of the awaited start, without advancing the clock.
    EXPECT_EQ(requestCount("api/v1/devices"), 1);
}

}  // namespace
}  // namespace ov::app
