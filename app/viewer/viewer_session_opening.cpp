// Opening a session (grant, relay address, engine connection), keeping its
// grant alive, sampling the video statistics, and undoing all of it.
#include <QPointer>

#include <algorithm>
#include <utility>

#include "app/viewer/viewer_session.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "kit/frames/host_clock.hpp"
#include "kit/l10n/localisation.hpp"
#include "services/web/base64url.hpp"
#include "services/web/failure.hpp"
#include "services/web/service_address.hpp"

namespace ov::app {
namespace {

QByteArray bytes(const bindings::Bytes& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
}

bindings::Bytes bytes(const QByteArray& key) {
    return bindings::Bytes(key.begin(), key.end());
}

services::Failure noHostKeyFailure() {
    return {0, QStringLiteral("NO_HOST_KEY"), QStringLiteral("Actualiza Orvane para conectarte")};
}

}  // namespace

QCoro::Task<> ViewerSession::start(std::shared_ptr<services::RemoteAPI> api,
                                   services::Expected<services::DeviceIdentity, QString> identity,
                                   bool useAccount) {
    startArgs_ = StartArgs{api, identity, useAccount};
    QPointer<ViewerSession> self(this);
    const std::optional<OpenFailure> failure = co_await open(std::move(api), std::move(identity), useAccount);
    if (!self || !failure || !failure->text) co_return;
    teardown();
    setState(State::closed(*failure->text));
}

QCoro::Task<std::optional<ViewerSession::OpenFailure>> ViewerSession::open(
    std::shared_ptr<services::RemoteAPI> api, services::Expected<services::DeviceIdentity, QString> identity,
    bool useAccount) {
    const std::uint64_t generation = ++openingGeneration_;
    QPointer<ViewerSession> self(this);
    // Whether this opening was overtaken while it waited: by the user's
    // close, a teardown or a newer opening.
    const auto overtaken = [&] { return !self || closedByUser_ || openingGeneration_ != generation; };
    const auto cancelled = [] { return std::optional<OpenFailure>(OpenFailure{}); };
    const auto failed = [](QString text) { return std::optional<OpenFailure>(OpenFailure{std::move(text)}); };

    // A server text that names no address contacts no server: waiting
    // would never bring this computer an ID, so the address is the reason.
    if (!services::isAllowedServiceAddress(api->baseURL()))
        co_return failed(services::invalidAddressFailure().userText());

    api_ = api;
    setState(State::connecting(QStringLiteral("Pidiendo acceso…")));
    setSecurityCode(std::nullopt);
    receiver_->reset();
    sink_->flush();

    auto bridge = ViewerEvents::create(this, receiver_, services_.clock);
    std::shared_ptr<bindings::ViewerProtocol> viewer = services_.makeViewer(bridge);
    bridge->attach(viewer);
    const QByteArray key = bytes(viewer->newSessionKey());

    anonymous_ = std::nullopt;
    std::optional<services::ApiResult<services::RemoteAPI::SessionGrant>> answer;
    if (useAccount) {
        answer = co_await api->startSession(remoteID_, key);
    } else {
        if (!identity.ok()) co_return failed(identity.error());
        answer = co_await api->anonymousSession(*identity, remoteID_, key);
    }
    if (!answer->ok()) co_return overtaken() ? cancelled() : failed(grantRefusal(answer->error()));
    const services::RemoteAPI::SessionGrant grant = std::move(*answer).value();
    const std::optional<services::DeviceIdentity> anonymous =
        useAccount ? std::nullopt : std::optional(std::move(identity).value());

    // A grant this opening does not use is given back at once, also when
    // the session is gone meanwhile (closed and let go by its owner).
    std::optional<Grant> held;
    if (grant.session) held = Grant{api, anonymous, grant.session->id};
    const auto giveBack = [&] {
        if (held) endGrant(*std::exchange(held, std::nullopt));
    };
    if (overtaken()) {
        giveBack();
        co_return cancelled();
    }
    anonymous_ = anonymous;

    const std::optional<QByteArray> hostKey =
        grant.hostKey ? services::fromBase64URL(*grant.hostKey) : std::optional<QByteArray>();
    if (!hostKey) {
        giveBack();
        co_return failed(noHostKeyFailure().userText());
    }

    const auto relay = co_await api->relay();
    if (overtaken()) {
        giveBack();
        co_return cancelled();
    }
    if (!relay.ok()) {
        giveBack();
        co_return failed(message(relay.error()));
    }
    const bindings::ServerInfo server{relay->host.toStdString(), relay->port,
                                      relay->certSha256.toStdString()};

    grant_ = std::exchange(held, std::nullopt);
    if (grant.heartbeatInterval && grant_) startHeartbeat(*grant.heartbeatInterval);
    bridge_ = bridge;
    bridge->setShareClipboard(shareClipboard_);
    viewer_ = viewer;
    setState(State::connecting(grant.unattended() ? QStringLiteral("Conectando…")
                                                  : QStringLiteral("Esperando a que acepten la conexión…")));
    try {
        viewer->connect(server, grant.token.toStdString(), bytes(*hostKey));
    } catch (const std::exception& error) {
        co_return failed(message(error));
    }
    startStats();
    co_return std::nullopt;
}

QString ViewerSession::grantRefusal(const services::ApiError& error) {
    // No device has the remote ID: said in the user's language, whatever
    // words the web service chose.
    const auto* failure = std::get_if<services::Failure>(&error);
    if (failure && failure->status == 404) return kit::L(QStringLiteral("No hay ningún equipo con ese ID"));
    return message(error);
}

void ViewerSession::startHeartbeat(qint64 seconds) {
    // Bounded while still a count of seconds: a larger one would overflow
    // on its way to milliseconds.
    heartbeatInterval_ = std::chrono::seconds(
        std::clamp<qint64>(seconds, shortestHeartbeat.count(), longestHeartbeat.count()));
    heartbeat_->start(heartbeatInterval_);
}

void ViewerSession::sendHeartbeat() {
    heartbeat_->start(heartbeatInterval_);
    if (!grant_) return;
    // Not waited for; the answer does not matter.
    [](Grant grant) -> QCoro::Task<> {
        if (grant.anonymous) {
            co_await grant.api->anonymousSessionHeartbeat(*grant.anonymous, grant.sessionID);
        } else {
            co_await grant.api->heartbeat(grant.sessionID);
        }
    }(*grant_);
}

void ViewerSession::startStats() {
    statsTimer_->start(statsInterval);
}

void ViewerSession::takeStats() {
    statsTimer_->start(statsInterval);
    if (connected()) setStats(receiver_->stats().snapshot(kit::HostClock::now()));
}

void ViewerSession::endGrant(Grant grant) {
    // Not waited for; the answer does not matter.
    [](Grant grant) -> QCoro::Task<> {
        if (grant.anonymous) {
            co_await grant.api->anonymousEndSession(*grant.anonymous, grant.sessionID);
        } else {
            co_await grant.api->endSession(grant.sessionID);
        }
    }(std::move(grant));
}

void ViewerSession::teardown() {
    ++openingGeneration_;
    if (viewer_) viewer_->close();
    viewer_.reset();
    bridge_.reset();
    setFileTransfer(std::nullopt);
    clipboard_->stop();
    heartbeat_->stop();
    statsTimer_->stop();
    resolutionProbe_.cancel();
    resolutionTask_.cancel();
    resolutionsPoll_.cancel();
    setCanSetResolution(false);
    setRemoteResolutions({});
    sentResolution_.reset();
    setCanBrowse(false);
    setCanPlayAudio(false);
    setAudioOn(false);
    setBrowseRootName(std::nullopt);
    setShowFileBrowser(false);
    browseRequest_.reset();
    setBrowseLoading(false);
    setDownload(std::nullopt);
    if (grant_) endGrant(*std::exchange(grant_, std::nullopt));
}

void ViewerSession::close() {
    closedByUser_ = true;
    setAudioWanted(false);
    stopReconnecting();
    teardown();
    if (!state_.isClosed()) setState(State::closed(QStringLiteral("Sesión cerrada")));
}

}  // namespace ov::app
