/*
 * Keeps the user, device identity, device list and web client that belong to one server address,
 * and starts the host with them. start() makes a client for the committed address, restores the
 * account, finds or registers an identity and hands client and identity to the host; a failed
 * identity arms a timer that runs it again. Committing another address clears what belonged to the
 * old one and loads what the keychain holds for the new. After a wait, a run checks that the model
 * still lives, and it writes a user or identity to the model only if its address is still the
 * committed one.
 */
#include "app/model/app_model.hpp"

#include <QPointer>

#include <chrono>
#include <utility>

#include "app/core/log.hpp"
#include "app/core/property.hpp"
#include "app/core/settings_readers.hpp"
#include "app/model/demo_account.hpp"
#include "app/model/device_order.hpp"
#include "kit/l10n/localisation.hpp"
#include "services/web/failure.hpp"
#include "services/web/service_address.hpp"

namespace ov::app {

using namespace std::chrono_literals;

namespace {

const QString serverKey = QStringLiteral("server");
constexpr auto startRetryDelay = 15s;
constexpr auto devicesRefreshInterval = 30s;
constexpr Logger modelLog{"Orvane model: "};

// The committed address: the setting's text, or `fallback` while the
// settings name none. A setting that holds no text names no address.
QString storedServer(const QSettings& settings, const QString& fallback) {
    if (!settings.contains(serverKey)) return fallback;
    return readText(settings, serverKey, QString());
}

}  // namespace

const QString builtInServer = QStringLiteral("https://api.orvane.app/");
const QString AppModel::identityService = QStringLiteral("com.orvane.identity");
const QString AppModel::accountService = QStringLiteral("com.orvane.account");

// The first web client carries no token; start() or a new address replaces it with one made from
// the stored token. `server_` and `makeWebClient_` must be initialised before `api_`, which uses
// both. Neither timer runs yet.
AppModel::AppModel(AppModelDependencies dependencies, QObject* parent)
    : QObject(parent),
      settings_(dependencies.settings),
      clock_(dependencies.clock),
      makeWebClient_(std::move(dependencies.makeWebClient)),
      makeSession_(std::move(dependencies.makeSession)),
      sendWake_(std::move(dependencies.sendWake)),
      computerName_(std::move(dependencies.computerName)),
      appVersion_(std::move(dependencies.appVersion)),
      demo_(dependencies.demo),
      server_(storedServer(settings_, dependencies.defaultServer)),
      recents_(loadRecents(settings_)),
      host_(std::move(dependencies.host)),
      api_(makeWebClient_(serviceAddress(server_), std::nullopt)),
      identities_(services::KeychainStore(identityService, dependencies.keychain)),
      accountStore_(accountService, dependencies.keychain),
      devicesTimer_(clock_.createTimer()),
      retryTimer_(clock_.createTimer()) {
    QObject::connect(devicesTimer_.get(), &ClockTimer::timeout, this, &AppModel::refreshOnSchedule);
    QObject::connect(retryTimer_.get(), &ClockTimer::timeout, this, &AppModel::retryStart);
}

AppModel::~AppModel() = default;

// Text that is no valid address gives an empty QUrl, so a client can still be made; start() tests
// the address itself to report the problem.
QUrl AppModel::serviceAddress(const QString& server) {
    return services::serviceAddressFrom(server).value_or(QUrl());
}

// The token is looked up by address, so one server's client is not given the token stored under
// another. An unreadable keychain is logged and then treated like a missing token.
std::shared_ptr<services::RemoteAPI> AppModel::webClientFor(const QString& account) const {
    const services::KeychainRead<QString> token = accountStore_.string(account);
    if (token.isUnavailable())
        modelLog.warning(QStringLiteral("account token unreadable: ") + token.reason());
    return makeWebClient_(serviceAddress(account),
                          token.isFound() ? std::optional(token.value()) : std::nullopt);
}

// The setting is written before the comparison, so committing the address already in use still
// pins it: a fallback becomes a stored value that storedServer() returns from then on.
void AppModel::setServer(const QString& server) {
    settings_.setValue(serverKey, server);
    if (server == server_) return;
    server_ = server;
    emit serverChanged();
    if (!demo_) followServer();
}

// Raising the generation first makes restoreAccount() discard an answer still on its way for the
// old address. The identity becomes empty when the keychain has none for the new address or cannot
// be read. The host is not restarted here.
void AppModel::followServer() {
    // What is stored under the address before stays there for when it comes back.
    ++accountGeneration_;
    setClaimProblem(std::nullopt);
    setUser(std::nullopt);
    setMyDevices({});
    const services::KeychainRead<services::DeviceIdentity> identity = identities_.find(server_);
    setIdentity(identity.isFound() ? std::optional(identity.value()) : std::nullopt);
    // Set when start() stopped at an invalid address. Clearing it here lets one new address cause
    // one run; if that address is invalid too, start() sets it again.
    if (std::exchange(startWaitsForAddress_, false)) {
        // The start-up restores the account.
        retryStart();
        return;
    }
    auto api = webClientFor(server_);
    setApi(api);
    restoreAccount(std::move(api), server_);
}

QList<QUuid> AppModel::sessionIDs() const {
    QList<QUuid> ids;
    for (const auto& entry : sessions_) ids.append(entry.first);
    return ids;
}

// The session stays owned by its entry in the map; an unknown id gives null.
ViewerSessionInterface* AppModel::session(const QUuid& id) const {
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second.get();
}

// `started_` turns a second call away, even while the first still waits; retryStart() clears it to
// allow another run.
QCoro::Task<> AppModel::start() {
    if (started_) co_return;
    started_ = true;
    if (demo_) {
        startDemo();
        co_return;
    }

    // The whole run keeps to the address committed when it began.
    const QString account = server_;
    auto api = webClientFor(account);
    setApi(api);
    if (!services::serviceAddressFrom(account)) {
        // Its web client sends nothing, and no other server stands in for it.
        startWaitsForAddress_ = true;
        const QString reason = services::invalidAddressFailure().userText();
        setStartupError(reason);
        host_->showStartupFailure(reason);
        co_return;
    }

    // The model may be destroyed during a wait, so `self` is tested after each co_await before a
    // member is touched.
    QPointer self(this);
    co_await restoreAccount(api, account);
    if (!self) co_return;
    auto identity = co_await ensureIdentity(api, account);
    if (!self) co_return;

    if (identity.ok()) {
        setStartupError(std::nullopt);
        // The host gets the client this run began with, even if another address was committed
        // meanwhile; this records which address that was.
        hostServer_ = account;
        host_->start(api, *identity);
    } else {
        setStartupError(identity.error());
        host_->showStartupFailure(identity.error());
        // After 15 seconds the whole run begins again, account included, with the address
        // committed by then.
        retryTimer_->start(startRetryDelay);
    }
    // Started whether or not the identity was obtained, so the device list is refreshed during
    // retries too.
    devicesTimer_->start(devicesRefreshInterval);
}

// Fills the model from demo data without asking the keychain or a server. Devices and recents
// share one `now`, so their times refer to the same instant.
void AppModel::startDemo() {
    setIdentity(DemoAccount::identity());
    setUser(DemoAccount::user());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Device> devices = DemoAccount::devices(now);
    sortDevices(devices);
    setMyDevices(std::move(devices));
    setRecents(DemoAccount::recents(now));
    host_->startDemo(QString::fromLatin1(DemoAccount::remoteID));
}

void AppModel::retryStart() {
    // The failure stays shown until a run succeeds.
    started_ = false;
    start();
}

// Only a definite answer ends the sign-in: a successful reply without a user, or a 401. Another
// failure, such as a 503, leaves the stored account alone.
QCoro::Task<> AppModel::restoreAccount(std::shared_ptr<services::RemoteAPI> api, QString account) {
    if (!api->token()) co_return;
    // Noted before the question is sent: if it is 4 now and 5 when the answer comes, the answer is
    // dropped. The address alone would miss a change to another server and back.
    const std::uint64_t generation = accountGeneration_;
    QPointer self(this);
    auto answer = co_await api->currentUser();
    // A sign-in, sign-out or new address since the question makes the answer moot.
    if (!self || generation != accountGeneration_ || account != server_) co_return;
    if (answer.ok()) {
        if (!*answer) {
            forgetAccount();
            co_return;
        }
        setUser(**answer);
        co_await refreshDevices();
        co_return;
    }
    const auto* failure = std::get_if<services::Failure>(&answer.error());
    if (failure && failure->status == 401) forgetAccount();
}

// Gives the identity stored for `account`, and registers this computer only when the keychain was
// readable and held none. The error is a text ready to show to the user.
QCoro::Task<services::Expected<services::DeviceIdentity, QString>> AppModel::ensureIdentity(
    std::shared_ptr<services::RemoteAPI> api, QString account) {
    const services::KeychainRead<services::DeviceIdentity> stored = identities_.find(account);
    if (stored.isFound()) {
        // A run that waited while a new address was committed keeps its
        // identity off the model, which now belongs to that address.
        if (account == server_) setIdentity(stored.value());
        co_return stored.value();
    }
    if (stored.isUnavailable()) {
        // Registering again would cost this computer its remote ID.
        modelLog.warning(QStringLiteral("identity unreadable: ") + stored.reason());
        co_return kit::L(QStringLiteral("El llavero no está disponible"));
    }

    const QString name = computerName_.isEmpty() ? kit::L(QStringLiteral("Equipo")) : computerName_;
    // Held by the task: a registration that ends after the model is gone is still kept.
    const ServerIdentities identities = identities_;
    QPointer self(this);
    auto registration = co_await api->registerAnonymous(name, appVersion_);
    if (!registration.ok()) co_return services::userText(registration.error());

    const services::DeviceIdentity identity{.deviceID = registration->device.id,
                                            .secret = registration->secret,
                                            .remoteID = registration->device.remoteId};
    // Filed under the address the run began with, not the current `server_`. A failed write is
    // only logged: this run still uses the identity, but a later start may find none and register
    // again.
    const services::KeychainWrite written = identities.file(identity, account);
    if (!written.ok()) modelLog.warning(QStringLiteral("identity not stored: ") + written.reason());
    if (self && account == server_) setIdentity(identity);
    co_return identity;
}

void AppModel::refreshOnSchedule() {
    // Armed again before the refresh is asked for, so the next tick does not depend on the answer
    // arriving.
    devicesTimer_->start(devicesRefreshInterval);
    refreshDevices();
}

// No state removes the device's entry. Setting the same state twice, or removing an absent one,
// returns before the signal, so listeners hear real changes only.
void AppModel::setWakeState(const QString& deviceID, std::optional<WakeState> state) {
    const auto found = waking_.constFind(deviceID);
    if (state) {
        if (found != waking_.cend() && *found == *state) return;
        waking_.insert(deviceID, *state);
    } else {
        if (found == waking_.cend()) return;
        waking_.remove(deviceID);
    }
    emit wakingChanged();
}

// This and the setters below pair each member with its signal; assigning the member directly would
// leave listeners showing the old value.
void AppModel::setIdentity(std::optional<services::DeviceIdentity> identity) {
    updateProperty(this, &AppModel::identityChanged, identity_, std::move(identity));
}

void AppModel::setUser(std::optional<User> user) {
    updateProperty(this, &AppModel::userChanged, user_, std::move(user));
}

void AppModel::setMyDevices(QList<Device> devices) {
    updateProperty(this, &AppModel::myDevicesChanged, myDevices_, std::move(devices));
}

void AppModel::setStartupError(std::optional<QString> error) {
    updateProperty(this, &AppModel::startupErrorChanged, startupError_, std::move(error));
}

void AppModel::setClaimProblem(std::optional<QString> problem) {
    updateProperty(this, &AppModel::claimProblemChanged, claimProblem_, std::move(problem));
}

void AppModel::setSigningOut(bool signingOut) {
    updateProperty(this, &AppModel::signingOutChanged, signingOut_, signingOut);
}

// Runs in progress hold their own shared pointer to the client they began with, so replacing it
// here does not end it under them.
void AppModel::setApi(std::shared_ptr<services::RemoteAPI> api) {
    updateProperty(this, &AppModel::apiChanged, api_, std::move(api));
}

}  // namespace ov::app
