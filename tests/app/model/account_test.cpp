/*
 * Drives a real AppModel through sign-in, sign-out, device refresh and rename, and compares what
 * the model reports with what an in-memory keychain holds and which requests the test's web
 * service received. Tests that need this computer claimed call startModel() before signIn(),
 * because the claim needs an identity. Races are staged by scripting a route with a delay or a
 * gate, so that an answer arrives after a later call has already changed the account.
 */
#include <gtest/gtest.h>

#include "tests/app/model/model_test_support.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* claimRoute = "api/v1/devices/claim";
// Written with its placeholder, since the fixture looks requests up by route and not by a device's
// own id.
constexpr const char* renameRoute = "api/v1/devices/{id}";

class AccountTest : public ModelTest {
protected:
    // The model is made but not started, so each test decides what is stored or scripted before
    // start() runs.
    void SetUp() override {
        ModelTest::SetUp();
        model = makeModel(keychain);
    }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void startModel() {
        await(model->start());
        ASSERT_TRUE(model->identity().has_value());
    }

    // Takes the code straight from the fake service. EXPECT is used because ASSERT cannot stand in
    // a function that returns a value; when no code was sent the result is an empty string.
    QString mailedCode() {
        EXPECT_TRUE(await(model->api()->sendCode(email)).ok());
        return web.service().codeFor(email).value_or(QString());
    }

    void signIn() {
        const auto signedIn = await(model->signIn(email, mailedCode()));
        ASSERT_TRUE(signedIn.ok()) << services::userText(signedIn.error()).toStdString();
    }

    // Looks only under the address of the fixture's first service, even after setServer(), so a
    // token kept for another address reads as missing here.
    std::optional<QString> storedToken() const {
        const auto found = keychain->items.constFind({AppModel::accountService, server()});
        if (found == keychain->items.cend()) return std::nullopt;
        return QString::fromUtf8(*found);
    }

    // Dereferences the identity for each listed device, so the model must have one as soon as its
    // list is not empty.
    std::optional<AppModel::Device> thisComputer() const {
        for (const auto& device : model->myDevices())
            if (device.remoteId == model->identity()->remoteID) return device;
        return std::nullopt;
    }

    // Shared with the models, so a second model made with it finds what the first one stored, as
    // after a restart.
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<AppModel> model;
};

TEST_F(AccountTest, SignInStoresTheTokenAddsThisComputerAndListsIt) {
    startModel();
    signIn();
    ASSERT_TRUE(model->user().has_value());
    EXPECT_EQ(model->user()->email, email);
    EXPECT_EQ(storedToken(), model->api()->token());
    // Two empty optionals would also pass the comparison above, so the token's presence is checked
    // separately.
    EXPECT_TRUE(storedToken().has_value());
    EXPECT_EQ(requestCount(claimRoute), 1);
    EXPECT_EQ(
        web.lastRequest(QString::fromLatin1(claimRoute))->json().value(QLatin1String("name")).toString(),
        computerName);
    ASSERT_TRUE(thisComputer().has_value());
    EXPECT_FALSE(model->claimProblem().has_value());
    // The host reconnects once this computer is in the account; a failed claim leaves this count
    // at 0.
    EXPECT_EQ(host->reconnects, 1);
}

// The program reads this computer's name at run time, into text the model
// shares with whoever gave it; every sign-in claims with it.
TEST_F(AccountTest, EverySignInClaimsWithTheComputersNameAndLeavesItWhole) {
    computerName = QString::fromUtf8("Portátil de Ana");
    // Replaces the model from SetUp(), which was made before the name changed.
    model = makeModel(keychain);
    startModel();
    signIn();
    await(model->signOut());
    signIn();
    ASSERT_EQ(requestCount(claimRoute), 2);
    // This is the second claim's request. Had the first claim moved the name out instead of
    // copying it, the name would arrive empty here.
    EXPECT_EQ(
        web.lastRequest(QString::fromLatin1(claimRoute))->json().value(QLatin1String("name")).toString(),
        computerName);
}

TEST_F(AccountTest, AWrongCodeLeavesTheUserSignedOutWithNothingStored) {
    startModel();
    // A code is mailed but not used, so the refusal is for a wrong code and not for a missing one.
    mailedCode();
    const auto signedIn = await(model->signIn(email, QStringLiteral("000000")));
    EXPECT_FALSE(signedIn.ok());
    EXPECT_FALSE(model->user().has_value());
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_EQ(requestCount(claimRoute), 0);
}

TEST_F(AccountTest, SignInBeforeThisComputerHasAnIdentityClaimsNothing) {
    signIn();
    EXPECT_TRUE(model->user().has_value());
    EXPECT_TRUE(storedToken().has_value());
    EXPECT_EQ(requestCount(claimRoute), 0);
    // Without an identity the claim is skipped, yet the device list is still fetched.
    EXPECT_EQ(requestCount(devicesRoute), 1);
}

TEST_F(AccountTest, AFailedClaimIsShownUntilARefreshFindsThisComputerInTheAccount) {
    startModel();
    // The scripted 500 meets the model's claim only; the later claim through `other` gets the
    // service's normal answer.
    ASSERT_TRUE(web.script("POST", QString::fromLatin1(claimRoute), {.status = 500}));
    const auto signedIn = await(model->signIn(email, mailedCode()));
    // The result carries the claim's failure although the sign-in itself stands: the user is set
    // and the device list is fetched all the same.
    ASSERT_FALSE(signedIn.ok());
    EXPECT_EQ(std::get<services::Failure>(signedIn.error()).status, 500);
    EXPECT_TRUE(model->user().has_value());
    EXPECT_TRUE(model->claimProblem().has_value());
    EXPECT_EQ(requestCount(devicesRoute), 1);
    EXPECT_EQ(host->reconnects, 0);

    // Added from elsewhere (another window, the web page): the next refresh sees it.
    services::RemoteAPI other(network, web.baseUrl(), model->api()->token());
    ASSERT_TRUE(await(other.claim(*model->identity(), std::nullopt)).ok());
    await(model->refreshDevices());
    EXPECT_FALSE(model->claimProblem().has_value());
    EXPECT_EQ(host->reconnects, 1);
    // The problem is already cleared, so another refresh that finds this computer must not
    // reconnect the host again: the count stays at 1.
    await(model->refreshDevices());
    EXPECT_EQ(host->reconnects, 1);
}

TEST_F(AccountTest, ALateAnswerToTheAccountRestoreDoesNotUndoASignIn) {
    // The stored token is what makes start() ask for the session, and so what the held 401
    // refuses.
    keychain->items.insert({AppModel::accountService, server()}, "stale-token");
    const auto restore = std::make_shared<testing::ReplyGate>();
    ASSERT_TRUE(web.script("GET", QStringLiteral("api/auth/get-session"), {.status = 401, .gate = restore}));
    // A QCoro task runs at once up to its first suspension, so the restore is under way while
    // signIn() runs. Awaiting it here would wait for a gate that opens only further down.
    QCoro::Task<> starting = model->start();
    signIn();
    // The stale token's refusal comes only now.
    restore->open();
    await(std::move(starting));
    EXPECT_TRUE(model->user().has_value());
    EXPECT_TRUE(storedToken().has_value());
    EXPECT_NE(storedToken(), "stale-token");
}

TEST_F(AccountTest, ASignInAfterANewAddressGoesThereAndItsTokenIsKeptForItAlone) {
    startModel();
    testing::WebFixture second;
    ASSERT_TRUE(second.listening());
    const QString secondServer = second.baseUrl().toString();
    model->setServer(secondServer);
    EXPECT_EQ(model->api()->baseURL(), second.baseUrl());
    // This computer has no identity with the new service yet: nothing of the first one's goes there.
    EXPECT_FALSE(model->identity().has_value());

    // mailedCode() asks the first service, so the code for the second one is requested and read by
    // hand.
    ASSERT_TRUE(await(model->api()->sendCode(email)).ok());
    const auto signedIn = await(model->signIn(email, second.service().codeFor(email).value_or(QString())));
    ASSERT_TRUE(signedIn.ok()) << services::userText(signedIn.error()).toStdString();
    const std::optional<QString> token = model->api()->token();
    ASSERT_TRUE(token.has_value());
    // The token is filed under the address that issued it: nothing under the first service, the
    // new token under the second.
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_EQ(keychain->items.value({AppModel::accountService, secondServer}), token->toUtf8());
    EXPECT_EQ(requestCount("api/auth/sign-in/email-otp"), 0);

    // The next launch sends it to the service that issued it.
    auto next = makeModel(keychain);
    await(next->start());
    EXPECT_TRUE(next->user().has_value());
    EXPECT_EQ(second.lastRequest(QStringLiteral("api/auth/get-session"))->request.header("authorization"),
              "Bearer " + token->toUtf8());
    // Zero for the whole test: the first start had no stored token to ask about, and the new model
    // asks the second service.
    EXPECT_EQ(requestCount("api/auth/get-session"), 0);
}

TEST_F(AccountTest, ASignInFinishedAfterANewAddressKeepsItsTokenForTheServiceThatIssuedIt) {
    startModel();
    const QString code = mailedCode();
    // The delay keeps the sign-in's answer on its way while setServer() changes the address.
    ASSERT_TRUE(web.script("POST", QStringLiteral("api/auth/sign-in/email-otp"), {.delay = 300ms}));
    QCoro::Task<AppModel::ApiResult<void>> signingIn = model->signIn(email, code);
    testing::WebFixture second;
    model->setServer(second.baseUrl().toString());
    ASSERT_TRUE(await(std::move(signingIn)).ok());

    // The sign-in succeeds, but for the address it was sent to. Its token is stored there, while
    // the model, now at the second service, stays signed out and sends that service nothing.
    EXPECT_TRUE(storedToken().has_value());
    EXPECT_FALSE(keychain->items.contains({AppModel::accountService, second.baseUrl().toString()}));
    EXPECT_FALSE(model->user().has_value());
    EXPECT_FALSE(model->api()->token().has_value());
    EXPECT_TRUE(second.requests().isEmpty());
}

TEST_F(AccountTest, ARefreshAskedForANewSignInRunsAfterTheAnswerForTheOneBefore) {
    startModel();
    signIn();
    // Holds the answer to the first sign-in's refresh until the second sign-in has made its claim.
    const auto earlierList = std::make_shared<testing::ReplyGate>();
    ASSERT_TRUE(web.script("GET", QString::fromLatin1(devicesRoute), {.gate = earlierList}));
    QCoro::Task<> before = model->refreshDevices();
    model->forgetAccount();
    // Taken after the first sign-in, whose claim has already counted, so exactly one more marks
    // the second claim.
    const int reconnects = host->reconnects;
    QCoro::Task<AppModel::ApiResult<void>> signingIn = model->signIn(email, mailedCode());
    // The new sign-in has claimed this computer and asked for its refresh;
    // the list asked for before it comes only now.
    ASSERT_TRUE(waitUntil([&] { return host->reconnects == reconnects + 1; }));
    // The new sign-in's refresh waits behind the held one, so the gate has to open before
    // signingIn is awaited.
    earlierList->open();
    const auto signedIn = await(std::move(signingIn));
    ASSERT_TRUE(signedIn.ok()) << services::userText(signedIn.error()).toStdString();
    await(std::move(before));
    EXPECT_TRUE(thisComputer().has_value());
}

TEST_F(AccountTest, WakeStatesAreKeptPerDeviceAndReportedOnlyWhenTheyChange) {
    int changes = 0;
    QObject::connect(model.get(), &AppModel::wakingChanged, [&] { ++changes; });
    model->setWakeState(QStringLiteral("d1"), AppModel::WakeState::sending);
    model->setWakeState(QStringLiteral("d1"), AppModel::WakeState::sending);
    model->setWakeState(QStringLiteral("d1"), AppModel::WakeState::sent);
    model->setWakeState(QStringLiteral("d2"), std::nullopt);
    // Traced: d1 to sending is 1, the repeat adds nothing, d1 to sent is 2, and clearing d2, which
    // had no state, adds nothing. Clearing d1 below makes it 3.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model->waking().value(QStringLiteral("d1")), AppModel::WakeState::sent);
    model->setWakeState(QStringLiteral("d1"), std::nullopt);
    EXPECT_TRUE(model->waking().isEmpty());
    EXPECT_EQ(changes, 3);
}

// One answer to the device list request, and whether the account must be gone after it.
struct RefreshFailureCase {
    const char* name;
    testing::ScriptedReply reply;
    bool forgotten;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// struct's raw bytes.
void PrintTo(const RefreshFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class RefreshFailureTest : public AccountTest, public ::testing::WithParamInterface<RefreshFailureCase> {};

TEST_P(RefreshFailureTest, OnlyAnUnauthorizedAnswerForgetsTheAccount) {
    startModel();
    signIn();
    const QList<AppModel::Device> before = model->myDevices();
    ASSERT_FALSE(before.isEmpty());
    // Scripted after signIn(), which fetches the list itself and would otherwise use up the reply.
    ASSERT_TRUE(web.script("GET", QString::fromLatin1(devicesRoute), GetParam().reply));
    await(model->refreshDevices());

    // User, token and device list go together or stay together; losing only some of them would
    // leave a half-signed-out model.
    EXPECT_EQ(model->user().has_value(), !GetParam().forgotten);
    EXPECT_EQ(storedToken().has_value(), !GetParam().forgotten);
    EXPECT_EQ(model->myDevices(), GetParam().forgotten ? QList<AppModel::Device>{} : before);
}

// Only the 401 empties the account. The 200 whose body is an object where a list is expected
// counts as a failed refresh, like the 500 and the dropped connection, and keeps the old devices.
// The case names become parts of test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, RefreshFailureTest,
                         ::testing::Values(RefreshFailureCase{"unauthorized", {.status = 401}, true},
                                           RefreshFailureCase{"server_error", {.status = 500}, false},
                                           RefreshFailureCase{
                                               "unreadable", {.status = 200, .body = "{}"}, false},
                                           RefreshFailureCase{"offline", {.drop = true, .times = 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountTest, SigningOutForgetsAtOnceAndALateDeviceListChangesNothing) {
    startModel();
    signIn();
    // Copied now because signOut() clears it from the model, while the request checked at the end
    // must still carry it.
    const QString token = *model->api()->token();
    ASSERT_TRUE(web.script("GET", QString::fromLatin1(devicesRoute), {.delay = 300ms}));
    QCoro::Task<> refreshing = model->refreshDevices();

    QCoro::Task<> signingOut = model->signOut();
    // Nothing has been awaited since signOut() was called, so these checks see only what it does
    // before its first suspension: the account is forgotten without waiting for the service.
    EXPECT_FALSE(model->user().has_value());
    EXPECT_TRUE(model->myDevices().isEmpty());
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_FALSE(model->api()->token().has_value());
    EXPECT_TRUE(model->signingOut());

    await(std::move(refreshing));
    await(std::move(signingOut));
    EXPECT_FALSE(model->signingOut());
    EXPECT_FALSE(model->user().has_value());
    // The delayed list has arrived by now and was dropped instead of filling the signed-out model.
    EXPECT_TRUE(model->myDevices().isEmpty());
    EXPECT_EQ(web.lastRequest(QStringLiteral("api/auth/sign-out"))->request.header("authorization"),
              "Bearer " + token.toUtf8());
}

TEST_F(AccountTest, RefreshesRunOneAtATimeAndTheNewestListWins) {
    startModel();
    signIn();
    const int before = requestCount(devicesRoute);
    // Only the first refresh gets this outdated list, which lacks this computer; the delay keeps
    // it running while the other two are asked for.
    ASSERT_TRUE(web.script(
        "GET", QString::fromLatin1(devicesRoute),
        {.status = 200, .body = R"([{"id":"old","remoteId":"111111111","name":"Viejo"}])", .delay = 200ms}));
    QCoro::Task<> first = model->refreshDevices();
    QCoro::Task<> second = model->refreshDevices();
    QCoro::Task<> third = model->refreshDevices();
    // Awaited in reverse, so the tasks must complete whatever order their callers wait in.
    await(std::move(third));
    await(std::move(second));
    await(std::move(first));

    // Three calls make two requests: the first runs alone, and the two asked for meanwhile share
    // one that follows it. Its list replaces the outdated one.
    EXPECT_EQ(requestCount(devicesRoute), before + 2);
    EXPECT_TRUE(thisComputer().has_value());
    EXPECT_EQ(model->myDevices().size(), 1);
}

TEST_F(AccountTest, TheDeviceListIsRefreshedEveryThirtySeconds) {
    startModel();
    signIn();
    const int before = requestCount(devicesRoute);
    int refreshes = 0;
    QObject::connect(model.get(), &AppModel::deviceRefreshEnded, [&] { ++refreshes; });
    clock.advance(30s);
    // The test clock moves only the timer; the request and its answer still need the event loop.
    // Each refresh is waited out before the next 30 s, so the two cannot merge into one.
    ASSERT_TRUE(waitUntil([&] { return refreshes == 1; }));
    clock.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return refreshes == 2; }));
    EXPECT_EQ(requestCount(devicesRoute), before + 2);
    // The periodic refresh keeps a single timer; the ticks do not pile up new ones.
    EXPECT_EQ(clock.activeTimers(), 1u);
}

struct RenameCase {
    const char* name;
    QString given;
    // Empty when no request may be made at all.
    std::optional<QString> sent;
};

void PrintTo(const RenameCase& c, std::ostream* out) {
    *out << c.name;
}

class RenameTest : public AccountTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, SendsTheTrimmedNameOnlyWhenItChanges) {
    startModel();
    signIn();
    const AppModel::Device device = *thisComputer();
    // Connecting creates the recent entry whose name is checked below.
    ASSERT_TRUE(model->connect(device.remoteId).has_value());

    const auto renamed = await(model->rename(device, GetParam().given));
    // A name that is blank or unchanged is no error: the call succeeds without a request.
    EXPECT_TRUE(renamed.ok());
    EXPECT_EQ(requestCount(renameRoute), GetParam().sent ? 1 : 0);
    if (!GetParam().sent) return;
    EXPECT_EQ(
        web.lastRequest(QString::fromLatin1(renameRoute))->json().value(QLatin1String("name")).toString(),
        *GetParam().sent);
    // The list and the recent entry show the name the service keeps.
    EXPECT_EQ(thisComputer()->name, *GetParam().sent);
    EXPECT_EQ(model->recents()[0].name, *GetParam().sent);
    settings().sync();
    // Read back from the settings as well, so the new name also outlasts the model.
    EXPECT_EQ(loadRecents(settings())[0].name, *GetParam().sent);
}

// "unchanged" relies on the fixture's default computer name being the name the device was claimed
// with. In "cut_by_letters" each letter is two UTF-16 units, so 81 letters are 162 units and the
// cut leaves 160; counting units instead would leave only 40 letters.
INSTANTIATE_TEST_SUITE_P(
    Names, RenameTest,
    ::testing::Values(RenameCase{"trimmed", QStringLiteral("  Portátil\n"), QStringLiteral("Portátil")},
                      RenameCase{"only_spaces", QStringLiteral(" \t\n "), std::nullopt},
                      RenameCase{"unchanged", QStringLiteral("Escritorio de prueba"), std::nullopt},
                      RenameCase{"cut_to_80", QString(100, QLatin1Char('a')), QString(80, QLatin1Char('a'))},
                      // Letters with combining accents count once each.
                      RenameCase{"cut_by_letters", QString::fromUtf8("e\u0301").repeated(81),
                                 QString::fromUtf8("e\u0301").repeated(80)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
