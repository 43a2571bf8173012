// The account operations: they carry the bearer token when one is set.
#include "services/web/answers.hpp"
#include "services/web/base64url.hpp"
#include "services/web/operation_result.hpp"
#include "services/web/remote_api.hpp"

namespace ov::services {
namespace {

// The action brings its own leading slash, since nothing is put between it and the id: "d1" with
// "/wake" gives "api/v1/devices/d1/wake". Left out, it gives "api/v1/devices/d1", the device
// itself, which renameDevice uses.
QString devicePath(const QString& deviceID, QLatin1StringView action = {}) {
    return QStringLiteral("api/v1/devices/") + deviceID + action;
}

// The path starts without a slash because perform takes it relative to the base address.
QString sessionPath(const QString& sessionID, QLatin1StringView action) {
    return QStringLiteral("api/v1/sessions/") + sessionID + action;
}

}  // namespace

// Not a coroutine itself: it hands on the task of performIgnoringAnswer, which takes its arguments
// by value, so nothing refers to `email` after the return.
QCoro::Task<ApiResult<void>> RemoteAPI::sendCode(QString email) {
    return performIgnoringAnswer(
        "POST", QStringLiteral("api/auth/email-otp/send-verification-otp"),
        QJsonObject{{QLatin1String("email"), email}, {QLatin1String("type"), QLatin1String("sign-in")}},
        Bearer::send);
}

QCoro::Task<ApiResult<std::optional<RemoteAPI::User>>> RemoteAPI::currentUser() {
    auto body = co_await perform("GET", QStringLiteral("api/auth/get-session"), std::nullopt, Bearer::send);
    // A failed request ends here as an error, so that it is not taken for an answer saying that
    // nobody is signed in.
    if (!body.ok()) co_return std::move(body).error();
    co_return api::readCurrentUser(*body);
}

// The result of perform goes to readAnswer whole, failure included, so there is no check here.
// After the co_await no member of the client is touched, which lets the task outlive the client;
// the other operations built on readAnswer keep to this too.
QCoro::Task<ApiResult<QList<RemoteAPI::Device>>> RemoteAPI::devices() {
    co_return readAnswer<QList<Device>>(
        co_await perform("GET", QStringLiteral("api/v1/devices"), std::nullopt, Bearer::send),
        api::readDeviceList);
}

QCoro::Task<ApiResult<void>> RemoteAPI::renameDevice(QString deviceID, QString name) {
    return performIgnoringAnswer("PATCH", devicePath(deviceID), QJsonObject{{QLatin1String("name"), name}},
                                 Bearer::send);
}

// The request has no body: the path alone names the device to wake.
QCoro::Task<ApiResult<RemoteAPI::WakeGrant>> RemoteAPI::wakeDevice(QString deviceID) {
    co_return readAnswer<WakeGrant>(
        co_await perform("POST", devicePath(deviceID, QLatin1String("/wake")), std::nullopt, Bearer::send),
        api::readWakeGrantAnswer);
}

// The request carries two proofs: the bearer token stands for the account, and the secret in the
// body for the device being claimed.
QCoro::Task<ApiResult<RemoteAPI::Device>> RemoteAPI::claim(DeviceIdentity identity,
                                                           std::optional<QString> name) {
    QJsonObject body{{QLatin1String("deviceId"), identity.deviceID},
                     {QLatin1String("secret"), identity.secret}};
    // Without a name the key is left out of the body, not sent as null; an empty but present name
    // is sent as "".
    if (name) body.insert(QLatin1String("name"), *name);
    co_return readAnswer<Device>(
        co_await perform("POST", QStringLiteral("api/v1/devices/claim"), std::move(body), Bearer::send),
        api::readWrappedDevice);
}

// Unlike registerAnonymous, which takes the version from its caller, this sends a fixed one.
QCoro::Task<ApiResult<RemoteAPI::Device>> RemoteAPI::registerDevice(QString name) {
    const QJsonObject body{{QLatin1String("name"), name},
                           {QLatin1String("platform"), QLatin1String(buildPlatform)},
                           {QLatin1String("appVersion"), QLatin1String("orvane-0.1")}};
    co_return readAnswer<Device>(
        co_await perform("POST", QStringLiteral("api/v1/devices"), body, Bearer::send),
        api::readWrappedDevice);
}

QCoro::Task<ApiResult<RemoteAPI::DeviceToken>> RemoteAPI::deviceToken(QString deviceID,
                                                                      QByteArray publicKey) {
    // The key is raw bytes, which a JSON string cannot hold as they are, so it travels as
    // base64url text.
    const QJsonObject body{{QLatin1String("publicKey"), base64URL(publicKey)}};
    co_return readAnswer<DeviceToken>(
        co_await perform("POST", devicePath(deviceID, QLatin1String("/token")), body, Bearer::send),
        api::readDeviceTokenAnswer);
}

// The target is named by its remote id in the body, not by a device id in the path as in the
// device operations.
QCoro::Task<ApiResult<RemoteAPI::SessionGrant>> RemoteAPI::startSession(QString targetRemoteID,
                                                                        QByteArray viewerKey) {
    const QJsonObject body{{QLatin1String("targetRemoteId"), targetRemoteID},
                           {QLatin1String("viewerKey"), base64URL(viewerKey)}};
    co_return readAnswer<SessionGrant>(
        co_await perform("POST", QStringLiteral("api/v1/sessions"), body, Bearer::send),
        api::readSessionGrantAnswer);
}

QCoro::Task<ApiResult<void>> RemoteAPI::heartbeat(QString sessionID) {
    return performIgnoringAnswer("POST", sessionPath(sessionID, QLatin1String("/heartbeat")), std::nullopt,
                                 Bearer::send);
}

QCoro::Task<ApiResult<void>> RemoteAPI::endSession(QString sessionID) {
    return performIgnoringAnswer("POST", sessionPath(sessionID, QLatin1String("/end")), std::nullopt,
                                 Bearer::send);
}

}  // namespace ov::services
