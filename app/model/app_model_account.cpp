// The model's account: sign-in, claiming this computer, the device list,
// renaming devices, forgetting the account and signing out.

#include <QPointer>
#include <QTextBoundaryFinder>

#include <qcoro/qcorosignal.h>

#include "services/web/failure.hpp"

#include <algorithm>

#include "app/model/app_model.hpp"
#include "app/model/device_order.hpp"

namespace ov::app {
namespace {

const services::Failure* webFailure(const services::ApiError& error) {
    return std::get_if<services::Failure>(&error);
}

// `text` without surrounding white space, cut to `limit` characters as a
// reader counts them (a letter and its accents are one).
QString trimmedName(const QString& text, qsizetype limit) {
    const QString trimmed = text.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == limit) return trimmed.left(graphemes.position());
    }
    return trimmed;
}

}  // namespace

QCoro::Task<AppModel::ApiResult<void>> AppModel::sendSignInCode(QString email) {
    if (demo_) co_return ApiResult<void>(ApiError(services::offlineFailure()));
    auto api = api_;
    co_return co_await api->sendCode(std::move(email));
}

QCoro::Task<AppModel::ApiResult<void>> AppModel::signIn(QString email, QString code) {
    if (demo_) co_return ApiResult<void>(ApiError(services::offlineFailure()));
    const QString account = server_;
    auto api = api_;
    QPointer self(this);
    auto signedIn = co_await api->signIn(email, code);
    if (!signedIn.ok()) co_return std::move(signedIn).error();
    if (!self) co_return {};

    // The token is kept for the service that issued it, and sent only there.
    const std::optional<QString> token = api->token();
    if (token) accountStore_.set(*token, account);
    // Another address committed meanwhile: the model shows that one's account.
    if (account != server_) co_return {};
    ++accountGeneration_;
    // A start-up run may have replaced the client meanwhile.
    if (token) api_->setToken(token);
    setUser(*signedIn);
    if (!identity_) {
        co_await refreshDevices();
        co_return {};
    }
    auto claimed = co_await claimThisMac();
    if (!self) co_return claimed;
    if (claimed.ok() || webFailure(claimed.error())) co_await refreshDevices();
    co_return claimed;
}

QCoro::Task<AppModel::ApiResult<void>> AppModel::claimThisMac() {
    if (demo_ || !identity_ || claiming_) co_return {};
    claiming_ = true;
    const std::uint64_t generation = accountGeneration_;
    auto api = api_;
    QPointer self(this);
    // Named before the co_await: GCC 12 destroys a temporary that a ?: makes
    // inside a co_await expression twice, which let go of the name's text.
    const std::optional<QString> name = computerName_.isEmpty() ? std::nullopt : std::optional(computerName_);
    auto claimed = co_await api->claim(*identity_, name);
    if (!self) co_return {};
    claiming_ = false;
    if (generation != accountGeneration_) co_return {};
    if (claimed.ok()) {
        setClaimProblem(std::nullopt);
        host_->reconnect();
        co_return {};
    }
    if (const services::Failure* failure = webFailure(claimed.error())) {
        const QString text = failure->userText();
        setClaimProblem(text.isEmpty() ? failure->message : text);
    }
    co_return std::move(claimed).error();
}

QCoro::Task<> AppModel::refreshDevices() {
    // Demo mode has its canned devices and asks nobody (a refusal there
    // would forget a real account's token).
    if (demo_ || !user_) co_return;
    QPointer self(this);
    if (refreshing_) {
        refreshAgain_ = true;
        co_await qCoro(this, &AppModel::deviceRefreshEnded);
        co_return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        const std::uint64_t generation = accountGeneration_;
        auto api = api_;
        auto devices = co_await api->devices();
        if (!self) co_return;
        // An answer for an earlier account is dropped; a refresh asked for
        // since, for the account now signed in, still runs.
        if (generation != accountGeneration_) continue;
        if (devices.ok()) {
            applyDevices(std::move(devices).value());
        } else if (const services::Failure* failure = webFailure(devices.error());
                   failure && failure->status == 401) {
            forgetAccount();
        }
    } while (refreshAgain_ && user_);
    refreshing_ = false;
    emit deviceRefreshEnded();
}

void AppModel::applyDevices(QList<Device> devices) {
    sortDevices(devices);
    setMyDevices(std::move(devices));
    renameRecents();

    std::optional<QString> thisRemoteID = host_->remoteID();
    if (!thisRemoteID && identity_) thisRemoteID = identity_->remoteID;
    if (!thisRemoteID || !claimProblem_) return;
    const bool inAccount = std::any_of(myDevices_.cbegin(), myDevices_.cend(), [&](const Device& device) {
        return device.remoteId == *thisRemoteID;
    });
    if (!inAccount) return;
    setClaimProblem(std::nullopt);
    host_->reconnect();
}

void AppModel::forgetAccount() {
    ++accountGeneration_;
    setClaimProblem(std::nullopt);
    if (!demo_) accountStore_.remove(server_);
    setUser(std::nullopt);
    setMyDevices({});
    api_->setToken(std::nullopt);
}

QCoro::Task<> AppModel::signOut() {
    const std::optional<QString> token = api_->token();
    const QUrl base = api_->baseURL();
    forgetAccount();
    if (demo_ || !token) co_return;
    // The request carries the token the account had; the model's client has none now.
    auto client = makeWebClient_(base, token);
    setSigningOut(true);
    QPointer self(this);
    co_await client->signOut();
    if (self) setSigningOut(false);
}

QCoro::Task<AppModel::ApiResult<void>> AppModel::rename(Device device, QString name) {
    const QString newName = trimmedName(name, maxDeviceNameLength);
    if (newName.isEmpty() || newName == device.name || demo_) co_return {};
    auto api = api_;
    QPointer self(this);
    auto renamed = co_await api->renameDevice(device.id, newName);
    if (!renamed.ok()) co_return renamed;
    if (self) co_await refreshDevices();
    co_return {};
}

}  // namespace ov::app
