// The model's device wake: the grant, the engine's request through the
// signalling server, and the watch for the device to come online.

#include <QPointer>

#include <algorithm>

#include "app/core/sleep.hpp"
#include "app/model/app_model.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

// The engine's reason as the user reads it: localised, first letter upper case.
services::Failure wakeFailure(const QString& engineMessage) {
    QString message = kit::L(engineMessage);
    if (!message.isEmpty()) message[0] = message[0].toUpper();
    return services::Failure{.status = 0, .code = QStringLiteral("WAKE"), .message = message};
}

}  // namespace

QCoro::Task<AppModel::ApiResult<void>> AppModel::wake(Device device) {
    const QString id = device.id;
    if (const auto state = waking_.constFind(id); state != waking_.cend() && *state == WakeState::sending)
        co_return {};
    // The earlier watcher ends at its next check and leaves the entries alone.
    wakeWatchers_[id].cancel();
    setWakeState(id, WakeState::sending);
    QPointer self(this);
    auto sent = co_await sendWake(id);
    if (!self) co_return sent;
    if (!sent.ok()) {
        setWakeState(id, std::nullopt);
        co_return sent;
    }
    setWakeState(id, WakeState::sent);
    startWakeWatch(id);
    co_return {};
}

QCoro::Task<AppModel::ApiResult<void>> AppModel::sendWake(QString deviceID) {
    if (demo_) {
        co_await sleepFor(clock_, demoWakeDelay, {});
        co_return {};
    }
    auto api = api_;
    auto grant = co_await api->wakeDevice(deviceID);
    if (!grant.ok()) co_return std::move(grant).error();
    auto relay = co_await api->relay();
    if (!relay.ok()) co_return std::move(relay).error();
    const std::optional<QString> refused = co_await sendWake_(*relay, grant->token);
    if (refused) co_return ApiError(wakeFailure(*refused));
    co_return {};
}

void AppModel::startWakeWatch(const QString& deviceID) {
    wakeWatchers_[deviceID].start(
        [this, deviceID](CancelToken token) { return watchWake(deviceID, std::move(token)); });
}

bool AppModel::listedOnline(const QString& deviceID) const {
    const auto device = std::find_if(myDevices_.cbegin(), myDevices_.cend(),
                                     [&](const Device& listed) { return listed.id == deviceID; });
    return device != myDevices_.cend() && device->online.value_or(false);
}

QCoro::Task<> AppModel::watchWake(QString deviceID, CancelToken token) {
    QPointer self(this);
    for (int pass = 0; pass < wakeWatchPasses; ++pass) {
        co_await sleepFor(clock_, wakeWatchInterval, token);
        if (!self || token.isCancelled()) co_return;
        co_await refreshDevices();
        if (!self || token.isCancelled()) co_return;
        if (listedOnline(deviceID)) break;
    }
    setWakeState(deviceID, std::nullopt);
}

}  // namespace ov::app
