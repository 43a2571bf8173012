#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "services/web/api_error.hpp"
#include "services/keychain/device_identity.hpp"
#include "services/web/records.hpp"

namespace ov::services {

// How long a request may wait for data before it counts as unanswered.
struct RemoteAPITimeouts {
    // Every request but the sign-in.
    std::chrono::milliseconds request{20'000};
    std::chrono::milliseconds signIn{60'000};
};

// The program's one client of the account and device web service (JSON over
// HTTPS; plain http only to this computer). It holds the base address and the
// signed-in account's bearer token, sends each request once, and turns every
// failure into an ApiError whose user text is Spanish.
//
// Operations run on the thread of the network access manager (the main
// thread) and start at once; several may be in flight. Each request reads the
// token as it is built. An operation's task may outlive the client: what it
// needs after its answer it holds itself, and the client's token it shares.
class RemoteAPI {
public:
    using User = api::User;
    using Device = api::Device;
    using WakeGrant = api::WakeGrant;
    using Registration = api::Registration;
    using DeviceToken = api::DeviceToken;
    using Relay = api::Relay;
    using SessionGrant = api::SessionGrant;
    using Network = api::Network;
    using Failure = services::Failure;

    using Timeouts = RemoteAPITimeouts;

    // `network` must outlive the client; a request still running when it goes
    // ends as offline. Its cookie jar is the shared one.
    RemoteAPI(QNetworkAccessManager& network, QUrl baseURL, std::optional<QString> token,
              Timeouts timeouts = {});
    // One client per service address and account: copies would share a token.
    RemoteAPI(const RemoteAPI&) = delete;
    RemoteAPI& operator=(const RemoteAPI&) = delete;
    RemoteAPI(RemoteAPI&&) = default;
    RemoteAPI& operator=(RemoteAPI&&) = default;

    const QUrl& baseURL() const { return baseURL_; }
    std::optional<QString> token() const { return state_->token; }
    void setToken(std::optional<QString> token) { state_->token = std::move(token); }

    // Account operations: they carry the bearer token when one is set.
    QCoro::Task<ApiResult<void>> sendCode(QString email);
    // Sets the token from the answer's "set-auth-token" header; a failure to
    // send is passed on as the network layer's own error.
    QCoro::Task<ApiResult<User>> signIn(QString email, QString code);
    // No user when the service knows no session (any answer that does not
    // read as one); failures of the request itself are passed on.
    QCoro::Task<ApiResult<std::optional<User>>> currentUser();
    // Never fails; the token is cleared once the answer came or failed.
    QCoro::Task<> signOut();
    QCoro::Task<ApiResult<QList<Device>>> devices();
    QCoro::Task<ApiResult<void>> renameDevice(QString deviceID, QString name);
    QCoro::Task<ApiResult<WakeGrant>> wakeDevice(QString deviceID);
    QCoro::Task<ApiResult<Device>> claim(DeviceIdentity identity, std::optional<QString> name);
    QCoro::Task<ApiResult<Device>> registerDevice(QString name);
    QCoro::Task<ApiResult<DeviceToken>> deviceToken(QString deviceID, QByteArray publicKey);
    QCoro::Task<ApiResult<SessionGrant>> startSession(QString targetRemoteID, QByteArray viewerKey);
    QCoro::Task<ApiResult<void>> heartbeat(QString sessionID);
    QCoro::Task<ApiResult<void>> endSession(QString sessionID);

    // Anonymous and public operations: never a bearer token; those that act
    // for this computer prove it with its identity's secret.
    QCoro::Task<ApiResult<Registration>> registerAnonymous(QString name, QString appVersion);
    QCoro::Task<ApiResult<DeviceToken>> anonymousDeviceToken(DeviceIdentity identity, QByteArray publicKey,
                                                             QString appVersion);
    QCoro::Task<ApiResult<void>> anonymousHeartbeat(DeviceIdentity identity, std::optional<Network> network);
    QCoro::Task<ApiResult<SessionGrant>> anonymousSession(DeviceIdentity identity, QString targetRemoteID,
                                                          QByteArray viewerKey);
    QCoro::Task<ApiResult<void>> anonymousSessionHeartbeat(DeviceIdentity identity, QString sessionID);
    QCoro::Task<ApiResult<void>> anonymousEndSession(DeviceIdentity identity, QString sessionID);
    QCoro::Task<ApiResult<Relay>> relay();
    // The service's Ed25519 token-signing public keys, each exactly 32 bytes.
    QCoro::Task<ApiResult<QList<QByteArray>>> signingKeys();

private:
    // The platform of this build, which the registrations send.
#ifdef Q_OS_MACOS
    static constexpr const char* buildPlatform = "macos";
#else
    static constexpr const char* buildPlatform = "linux";
#endif

    struct State {
        std::optional<QString> token;
    };
    enum class Bearer { send, never };

    // Sends one request (method, path relative to the base address, optional
    // JSON object body) and gives the body of a 2xx answer.
    QCoro::Task<ApiResult<QByteArray>> perform(const char* method, QString path,
                                               std::optional<QJsonObject> body, Bearer bearer);
    QCoro::Task<ApiResult<void>> performIgnoringAnswer(const char* method, QString path,
                                                       std::optional<QJsonObject> body, Bearer bearer);
    QNetworkRequest makeRequest(const QString& path, std::chrono::milliseconds timeout) const;

    QNetworkAccessManager* network_;
    QUrl baseURL_;
    Timeouts timeouts_;
    std::shared_ptr<State> state_;
};

}  // namespace ov::services
