#include "services/web/http_exchange.hpp"

#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "services/web/service_address.hpp"

namespace ov::services {
namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

std::optional<QByteArray> HttpAnswer::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager* network, QNetworkRequest request, QByteArray method,
                                 std::optional<QByteArray> payload) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        payload ? network->sendCustomRequest(request, method, *payload)
                : network->sendCustomRequest(request, method));
    QNetworkReply* raw = reply.get();
    if (!raw) {
        HttpAnswer none;
        none.error = QNetworkReply::UnknownNetworkError;
        none.errorText = QStringLiteral("the network layer made no reply");
        co_return none;
    }
    // Qt carries the Authorization header, and on 307 and 308 the body with
    // its device secret, to the new address: only the service itself may get them.
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, origin = request.url()](const QUrl& target) {
        if (isSameOrigin(target, origin) && isAllowedServiceAddress(target)) {
            emit raw->redirectAllowed();
        } else {
            raw->abort();
        }
    });
    co_await raw;

    HttpAnswer answer;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) answer.status = status.toInt();
    answer.body = raw->readAll();
    answer.headers = raw->rawHeaderPairs();
    answer.error = raw->error();
    answer.errorText = raw->errorString();
    co_return answer;
}

}  // namespace ov::services
