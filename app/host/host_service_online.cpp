// Going online and staying online: the connect task, its retries with
// back-off, the heartbeat and the publication of the displays.
#include <sodium.h>

#include <algorithm>
#include <utility>

#include "app/core/log.hpp"
#include "app/core/main_thread.hpp"
#include "app/core/sleep.hpp"
#include "app/host/host_events.hpp"
#include "app/host/host_places.hpp"
#include "app/host/host_service.hpp"
#include "app/host/injection_queue.hpp"
#include "app/host/off_main_thread.hpp"
#include "bindings/core_functions.hpp"
#include "bindings/kit_conversions.hpp"
#include "kit/capture/display_watch.hpp"
#include "kit/capture/screen_capturer.hpp"
#include "kit/l10n/localisation.hpp"
#include "kit/pipeline/loopback_pipeline.hpp"
#include "services/keychain/encryption_identity.hpp"

namespace ov::app {
namespace {

// Why the host is offline when the failure says nothing the user could read.
QString noConnection() {
    return kit::L(QStringLiteral("Sin conexión con el servidor"));
}

// The secret bytes handed to the engine, wiped when dropped.
struct WipedBytes {
    bindings::Bytes bytes;
    ~WipedBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Registers `host` with the server off the main thread; the failure's text
// for the user, if any. (Not a coroutine: lambdas made inside GCC 12's
// coroutines may lose their captures.)
QCoro::Task<std::optional<QString>> startEngineHost(std::shared_ptr<bindings::HostProtocol> host,
                                                    bindings::ServerInfo server, std::string deviceToken,
                                                    std::shared_ptr<WipedBytes> secret,
                                                    std::vector<bindings::Bytes> keys) {
    return offMainThread([host = std::move(host), server = std::move(server),
                          deviceToken = std::move(deviceToken), secret = std::move(secret),
                          keys = std::move(keys)]() -> std::optional<QString> {
        try {
            host->start(server, deviceToken, secret->bytes, keys, "");
            return std::nullopt;
        } catch (const bindings::CoreError& error) {
            return kit::L(QString::fromStdString(error.message()));
        } catch (const std::exception& error) {
            hostLog.warning(
                QStringLiteral("the engine host did not start: %1").arg(QString::fromUtf8(error.what())));
            return noConnection();
        }
    });
}

services::api::Network readNetwork() {
    return networkReport(bindings::networkInfo());
}

// The web client's requests need what its owner keeps: a heartbeat whose
// host service has gone is dropped.
QCoro::Task<> sendHeartbeatTask(QPointer<HostService> service, std::shared_ptr<services::RemoteAPI> api,
                                services::DeviceIdentity identity) {
    const services::api::Network network = co_await offMainThread(readNetwork);
    if (!service) co_return;
    // A failed heartbeat is not retried: the next one follows within a minute.
    (void)co_await api->anonymousHeartbeat(std::move(identity), network);
}

std::vector<kit::DisplayInfo> readDisplays() {
    try {
        return kit::ScreenCapturer::displays();
    } catch (const std::exception& error) {
        hostLog.info(QStringLiteral("no display list: %1").arg(QString::fromUtf8(error.what())));
        return {};
    }
}

}  // namespace

void HostService::start(std::shared_ptr<services::RemoteAPI> api, services::DeviceIdentity identity) {
    api_ = std::move(api);
    setRemoteID(identity.remoteID);
    identity_ = std::move(identity);
    connect();
    if (!heartbeat_) {
        heartbeat_ = clock_.createTimer();
        QObject::connect(heartbeat_.get(), &ClockTimer::timeout, this, [this] {
            heartbeat_->start(heartbeatInterval);
            sendHeartbeat();
        });
    }
    heartbeat_->start(heartbeatInterval);
    if (!displayWatch_ && !syntheticScreen()) {
        displayWatch_ = std::make_unique<kit::DisplayWatch>([this](std::vector<kit::DisplayInfo> displays) {
            postTo(this,
                   [this, displays = std::move(displays)]() mutable { followDisplays(std::move(displays)); });
        });
    }
}

void HostService::showStartupFailure(const QString& reason) {
    if (api_) return;
    setState(State::offline(reason));
}

void HostService::reconnect() {
    if (!api_) return;
    dropEngineHost();
    connect();
}

void HostService::dropEngineHost() {
    const std::shared_ptr<bindings::HostProtocol> old = core_;
    setCore(nullptr);
    bridge_.reset();
    endEngineInput();
    forgetIncoming();
    // Stopping the old engine host ends its session: this side's part of it
    // ends now too.
    if (state_.isSharing()) {
        setState(State::online());
        stopSessionWork();
    } else {
        stopAudioCapture();
    }
    if (old) old->stop();
    stopStartingHost();
}

void HostService::stopStartingHost() {
    if (const std::shared_ptr<bindings::HostProtocol> host = std::exchange(starting_, nullptr)) host->stop();
}

void HostService::connect() {
    if (!api_ || !identity_) return;
    if (!state_.isSharing()) setState(State::starting());
    // A start still running registers for nobody: the newer connect has its own.
    stopStartingHost();
    retryTask_.start([this, api = api_, identity = *identity_](CancelToken token) -> QCoro::Task<> {
        return connectTask(api, identity, std::move(token));
    });
}

QCoro::Task<> HostService::connectTask(std::shared_ptr<services::RemoteAPI> api,
                                       services::DeviceIdentity identity, CancelToken token) {
    // Until the first co_await nothing can cancel the task; after each, a
    // cancelled task (a newer connect, or this service gone) ends quietly.
    const auto keyPair = services::EncryptionIdentity(keychain_).load(identity.deviceID);
    if (!keyPair.isFound()) {
        hostLog.warning(QStringLiteral("no end-to-end key: %1").arg(keyPair.reason()));
        connectFailed(noConnection());
        co_return;
    }
    const QByteArray publicKey(reinterpret_cast<const char*>(keyPair.value().publicKey.data()),
                               qsizetype(keyPair.value().publicKey.size()));

    auto deviceToken = co_await api->anonymousDeviceToken(identity, publicKey, appVersion_);
    if (token.isCancelled()) co_return;
    if (!deviceToken.ok()) co_return connectFailed(services::userText(deviceToken.error()));

    auto keys = co_await api->signingKeys();
    if (token.isCancelled()) co_return;
    if (!keys.ok()) co_return connectFailed(services::userText(keys.error()));

    auto relay = co_await api->relay();
    if (token.isCancelled()) co_return;
    if (!relay.ok()) co_return connectFailed(services::userText(relay.error()));

    inputFeed_ = ++bridgeFeeds_;
    auto bridge = std::make_shared<HostEvents>(injection_, inputFeed_, pipeline_, QPointer(this));
    applyBridgeSettings(*bridge);
    bridge_ = bridge;
    letInputIn();
    std::shared_ptr<bindings::HostProtocol> host = makeHost_(bridge);
    // The engine keeps this for the run it starts: no run begins with
    // control the user switched off.
    host->setControlAllowed(allowControl_);

    const bindings::ServerInfo server{relay->host.toStdString(), relay->port,
                                      relay->certSha256.toStdString()};
    std::vector<bindings::Bytes> apiKeys;
    for (const QByteArray& key : *keys) apiKeys.emplace_back(key.begin(), key.end());
    auto secret = std::make_shared<WipedBytes>();
    secret->bytes.assign(keyPair.value().secret.begin(), keyPair.value().secret.end());
    starting_ = host;
    const std::optional<QString> failure =
        co_await startEngineHost(host, server, deviceToken->token.toStdString(), secret, std::move(apiKeys));
    if (token.isCancelled()) {
        // Registered for nobody: a newer connect has its own engine host, or
        // this service stopped.
        host->stop();
        co_return;
    }
    starting_.reset();
    if (failure) co_return connectFailed(*failure);

    setCore(host);
    bridge_ = bridge;
    setRemoteID(deviceToken->remoteId);
    setState(State::online());
    retryDelay_ = firstRetryDelay;
    sendHeartbeat();
    host->setControlAllowed(allowControl_);
    sendFramesTo(host);
    co_await publishDisplays();
}

void HostService::sendFramesTo(std::shared_ptr<bindings::HostProtocol> host) {
    pipeline_->setOnEncoded([host = std::move(host)](const kit::EncodedFrame& frame) {
        host->sendFrame(bindings::videoFrame(frame));
    });
}

void HostService::injectInto(std::uint32_t displayID) {
    injection_->setDisplayID(displayID);
}

void HostService::connectFailed(const QString& message) {
    // A request the failed engine host brought while it started has no one to answer it.
    forgetIncoming();
    setState(State::offline(message.isEmpty() ? noConnection() : message));
    scheduleRetry();
}

void HostService::scheduleRetry() {
    const std::chrono::milliseconds wait = retryDelay_;
    retryDelay_ = std::min(wait * 2, maxRetryDelay);
    retryTask_.start([this, wait](CancelToken token) -> QCoro::Task<> {
        co_await sleepFor(clock_, wait, token);
        if (!token.isCancelled()) connect();
    });
}

void HostService::sendHeartbeat() {
    if (!api_ || !identity_) return;
    if (state_.kind == State::Kind::starting) return;
    sendHeartbeatTask(this, api_, *identity_);
}

QCoro::Task<> HostService::publishDisplays() {
    const QPointer self(this);
    if (hasScreenRecording_ && !syntheticScreen()) {
        const std::uint64_t lists = displayLists_;
        std::vector<kit::DisplayInfo> read = co_await offMainThread(readDisplays);
        if (!self) co_return;
        // A list taken while this one was read is as new or newer.
        if (displayLists_ == lists) {
            displays_ = std::move(read);
            ++displayLists_;
        }
    }
    announceDisplays();
}

void HostService::announceDisplays() {
    if (!shownDisplay()) displayID_ = displays_.empty() ? mainDisplayID_ : displays_.front().id;
    injectInto(displayID_);
    if (!core_) return;
    std::vector<bindings::DisplayInfo> published;
    for (const kit::DisplayInfo& display : displays_) {
        published.push_back({display.id, display.name, std::uint32_t(display.pixelWidth),
                             std::uint32_t(display.pixelHeight)});
    }
    core_->setDisplays(published, displayID_);
}

std::optional<kit::DisplayInfo> HostService::shownDisplay() const {
    const auto shown =
        std::find_if(displays_.begin(), displays_.end(),
                     [this](const kit::DisplayInfo& display) { return display.id == displayID_; });
    if (shown == displays_.end()) return std::nullopt;
    return *shown;
}

}  // namespace ov::app
