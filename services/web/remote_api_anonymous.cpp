// The anonymous and public operations: never a bearer token; those that act
// for this computer prove it with its identity's secret.
#include "services/web/answers.hpp"
#include "services/web/base64url.hpp"
#include "services/web/operation_result.hpp"
#include "services/web/remote_api.hpp"

namespace ov::services {
namespace {

// The device id travels in the path, so the bodies sent to these addresses carry the secret
// without repeating the id.
QString anonymousDevicePath(const DeviceIdentity& identity, QLatin1StringView action) {
    return QStringLiteral("api/v1/anon/devices/") + identity.deviceID + action;
}

// The path names only the session; which device is asking has to come from the body, through
// proof.
QString anonymousSessionPath(const QString& sessionID, QLatin1StringView action) {
    return QStringLiteral("api/v1/anon/sessions/") + sessionID + action;
}

// For the session requests, whose paths hold no device id: the secret needs the id beside it to
// say whose secret it is.
QJsonObject proof(const DeviceIdentity& identity) {
    return {{QLatin1String("deviceId"), identity.deviceID}, {QLatin1String("secret"), identity.secret}};
}

}  // namespace

// The one operation here that acts for this computer without an identity: the caller has none to
// pass yet, so the body holds no secret. Bearer::never keeps the account's token out even while
// somebody is signed in.
QCoro::Task<ApiResult<RemoteAPI::Registration>> RemoteAPI::registerAnonymous(QString name,
                                                                             QString appVersion) {
    const QJsonObject body{{QLatin1String("name"), name},
                           {QLatin1String("platform"), QLatin1String(buildPlatform)},
                           {QLatin1String("appVersion"), appVersion}};
    co_return readAnswer<Registration>(
        co_await perform("POST", QStringLiteral("api/v1/anon/devices"), body, Bearer::never),
        api::readRegistrationAnswer);
}

// The parameters are taken by value, so the coroutine keeps its own copies for as long as the task
// runs.
QCoro::Task<ApiResult<RemoteAPI::DeviceToken>> RemoteAPI::anonymousDeviceToken(DeviceIdentity identity,
                                                                               QByteArray publicKey,
                                                                               QString appVersion) {
    const QJsonObject body{{QLatin1String("secret"), identity.secret},
                           {QLatin1String("publicKey"), base64URL(publicKey)},
                           {QLatin1String("appVersion"), appVersion}};
    co_return readAnswer<DeviceToken>(
        co_await perform("POST", anonymousDevicePath(identity, QLatin1String("/token")), body, Bearer::never),
        api::readDeviceTokenAnswer);
}

QCoro::Task<ApiResult<void>> RemoteAPI::anonymousHeartbeat(DeviceIdentity identity,
                                                           std::optional<Network> network) {
    // Not const, unlike the body of anonymousDeviceToken, because the network may still be added
    // and the whole is moved into the request.
    QJsonObject body{{QLatin1String("secret"), identity.secret}};
    // With no network the key is absent, so the body is the secret alone.
    if (network) body.insert(QLatin1String("network"), api::toJson(*network));
    return performIgnoringAnswer("POST", anonymousDevicePath(identity, QLatin1String("/heartbeat")),
                                 std::move(body), Bearer::never);
}

QCoro::Task<ApiResult<RemoteAPI::SessionGrant>> RemoteAPI::anonymousSession(DeviceIdentity identity,
                                                                            QString targetRemoteID,
                                                                            QByteArray viewerKey) {
    // Starts from the two proof keys and adds two more, so the body holds four: deviceId, secret,
    // targetRemoteId and viewerKey.
    QJsonObject body = proof(identity);
    body.insert(QLatin1String("targetRemoteId"), targetRemoteID);
    body.insert(QLatin1String("viewerKey"), base64URL(viewerKey));
    co_return readAnswer<SessionGrant>(
        co_await perform("POST", QStringLiteral("api/v1/anon/sessions"), std::move(body), Bearer::never),
        api::readSessionGrantAnswer);
}

// The proof is sent again with every heartbeat, since no bearer token says who is asking.
QCoro::Task<ApiResult<void>> RemoteAPI::anonymousSessionHeartbeat(DeviceIdentity identity,
                                                                  QString sessionID) {
    return performIgnoringAnswer("POST", anonymousSessionPath(sessionID, QLatin1String("/heartbeat")),
                                 proof(identity), Bearer::never);
}

// Sends the same body as the heartbeat; only the action in the path tells the two apart.
QCoro::Task<ApiResult<void>> RemoteAPI::anonymousEndSession(DeviceIdentity identity, QString sessionID) {
    return performIgnoringAnswer("POST", anonymousSessionPath(sessionID, QLatin1String("/end")),
                                 proof(identity), Bearer::never);
}

}  // namespace ov::services
