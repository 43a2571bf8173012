/*
 * Sends the web service's requests and turns each outcome into a result or an error. Most
 * operations go through `perform`, which checks the address, adds the token and body, and sorts
 * answers by status; `signIn` calls `exchange` itself because it needs a response header and the
 * network error. The token lives in a shared `State`: `signIn` fills it, `perform` reads it and
 * `signOut` clears it. Operations are coroutines that can outlast the client, so what they need
 * later is copied before the first wait.
 */
#include "services/web/remote_api.hpp"

#include <QJsonDocument>

#include "services/web/answers.hpp"
#include "services/web/failure.hpp"
#include "services/web/http_exchange.hpp"
#include "services/web/operation_result.hpp"
#include "services/web/service_address.hpp"

namespace ov::services {
namespace {

// What a sign-in that got no answer tells the user, by the network layer's
// error; Spanish, and the key of its translation.
QString noAnswerMessage(QNetworkReply::NetworkError error) {
    // An expired transfer timeout aborts the request, which Qt can report as
    // OperationCanceledError, so both codes share one text. `exchange` gives the same code when
    // the network manager is destroyed.
    switch (error) {
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return QStringLiteral("El servidor no ha respondido a tiempo.");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("No se ha encontrado el servidor.");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("No se ha podido establecer una conexión segura con el servidor.");
        default:
            return QStringLiteral("No se ha podido conectar con el servidor.");
    }
}

}  // namespace

// The network manager is not owned, only pointed to: it must still exist whenever a request is
// started.
RemoteAPI::RemoteAPI(QNetworkAccessManager& network, QUrl baseURL, std::optional<QString> token,
                     Timeouts timeouts)
    : network_(&network),
      baseURL_(std::move(baseURL)),
      timeouts_(timeouts),
      state_(std::make_shared<State>(State{std::move(token)})) {}

QNetworkRequest RemoteAPI::makeRequest(const QString& path, std::chrono::milliseconds timeout) const {
    QNetworkRequest request(requestUrl(baseURL_, path));
    // Qt counts this limit in milliseconds without any data moving, so a slow but steady transfer
    // may take longer in total.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    return request;
}

// Only what was read before the first wait is used after it: the client may
// be gone by then.
QCoro::Task<ApiResult<QByteArray>> RemoteAPI::perform(const char* method, QString path,
                                                      std::optional<QJsonObject> body, Bearer bearer) {
    // Checked before the request is built, so neither token nor body goes to an address that is
    // not allowed.
    if (!isAllowedServiceAddress(baseURL_)) co_return ApiError(insecureAddressFailure());
    QNetworkRequest request = makeRequest(path, timeouts_.request);
    // Asking for the bearer without holding a token is no error here: the request goes out without
    // the header and the service decides.
    if (bearer == Bearer::send && state_->token) {
        request.setRawHeader("Authorization", "Bearer " + state_->token->toUtf8());
    }
    std::optional<QByteArray> payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    const HttpAnswer answer = co_await exchange(network_, std::move(request), method, std::move(payload));
    if (!answer.status) co_return ApiError(offlineFailure());
    // Any 2xx is a success, so a 204 gives an empty body. A 302 that `exchange` did not follow
    // ends here as a failure.
    if (*answer.status < 200 || *answer.status > 299)
        co_return ApiError(failure(*answer.status, answer.body));
    co_return answer.body;
}

// Drops the body unread, so a success needs only a 2xx status; errors pass through unchanged.
QCoro::Task<ApiResult<void>> RemoteAPI::performIgnoringAnswer(const char* method, QString path,
                                                              std::optional<QJsonObject> body,
                                                              Bearer bearer) {
    auto answer = co_await perform(method, std::move(path), std::move(body), bearer);
    if (!answer.ok()) co_return std::move(answer).error();
    co_return ApiResult<void>();
}

QCoro::Task<ApiResult<RemoteAPI::User>> RemoteAPI::signIn(QString email, QString code) {
    // Repeated here because this method bypasses `perform`, and the payload carries the sign-in
    // code.
    if (!isAllowedServiceAddress(baseURL_)) co_return ApiError(insecureAddressFailure());
    QNetworkRequest request = makeRequest(QStringLiteral("api/auth/sign-in/email-otp"), timeouts_.signIn);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QLatin1String("email"), email}, {QLatin1String("otp"), code}})
            .toJson(QJsonDocument::Compact);
    // Holds the state across the wait: the token can then be stored even if the client itself has
    // gone, when `state_` may no longer be touched.
    const std::shared_ptr<State> state = state_;
    const HttpAnswer answer = co_await exchange(network_, std::move(request), "POST", payload);
    if (!answer.status) co_return ApiError(TransportError{answer.error, noAnswerMessage(answer.error)});
    // Stricter than `perform`: only 200 counts, so a 204 is a failure. A 200 without the token
    // header fails as well.
    if (*answer.status != 200) co_return ApiError(failure(*answer.status, answer.body));
    const auto token = answer.header("set-auth-token");
    if (!token) co_return ApiError(noTokenFailure());
    state->token = QString::fromUtf8(*token);
    co_return readAnswer<User>(answer.body, api::readSignedInUser);
}

QCoro::Task<> RemoteAPI::signOut() {
    const std::shared_ptr<State> state = state_;
    // Whatever the answer, the account is signed out here.
    (void)co_await perform("POST", QStringLiteral("api/auth/sign-out"), QJsonObject{}, Bearer::send);
    // Cleared only after the wait, since `perform` needs the token for the Authorization header.
    // An offline or refused sign-out clears it too.
    state->token.reset();
}

// Needs no sign-in, and a token that is held is not sent. `readAnswer` passes a request error on
// and reads the body only on success.
QCoro::Task<ApiResult<RemoteAPI::Relay>> RemoteAPI::relay() {
    co_return readAnswer<Relay>(
        co_await perform("GET", QStringLiteral("api/v1/relay"), std::nullopt, Bearer::never),
        api::readRelayAnswer);
}

QCoro::Task<ApiResult<QList<QByteArray>>> RemoteAPI::signingKeys() {
    auto body = co_await perform("GET", QStringLiteral(".well-known/jwks.json"), std::nullopt, Bearer::never);
    // A failed request returns its own error here, so the key reader is given only the body of a
    // 2xx answer.
    if (!body.ok()) co_return std::move(body).error();
    co_return api::readSigningKeys(*body);
}

}  // namespace ov::services
