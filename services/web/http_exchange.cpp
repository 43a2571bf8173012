#include "services/web/http_exchange.hpp"

#include <QPointer>

#include <coroutine>
#include <memory>
#include <utility>

#include "services/web/service_address.hpp"

namespace ov::services {
namespace {

// Waits until a reply has finished or is gone. A manager deletes the replies
// still running when it is destroyed, and those never finish: a wait on
// `finished` alone would then keep the waiting tasks suspended for good.
//
// Its connections stay until the reply goes, on the reply's own thread,
// where they were made. Disconnected at once, they would be left for Qt to
// free at the next clean-up of the reply's connections, which also runs
// where a receiver of the reply's signals goes: the manager's HTTP worker,
// on its own thread. Our slot objects would then be made on one thread and
// freed on another, ordered only by Qt's lock of the reply's connections.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply) : reply_(reply) {}

    bool await_ready() const noexcept { return reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        // Resumed once, by whichever of the two comes first.
        const auto end = [pending = std::make_shared<std::coroutine_handle<>>(waiting)] {
            if (const std::coroutine_handle<> resumed = std::exchange(*pending, {})) resumed.resume();
        };
        QObject::connect(reply_.data(), &QNetworkReply::finished, end);
        QObject::connect(reply_.data(), &QObject::destroyed, end);
    }
    // Whether the reply finished; false when it was deleted first.
    bool await_resume() const noexcept { return !reply_.isNull(); }

private:
    QPointer<QNetworkReply> reply_;
};

// Deletes a reply, once back in the event loop, unless its manager has already.
struct ReplyRelease {
    QPointer<QNetworkReply> reply;
    ~ReplyRelease() {
        if (reply) reply->deleteLater();
    }
};

HttpAnswer unanswered(QNetworkReply::NetworkError error, QString why) {
    HttpAnswer none;
    none.error = error;
    none.errorText = std::move(why);
    return none;
}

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
    QNetworkReply* raw = payload ? network->sendCustomRequest(request, method, *payload)
                                 : network->sendCustomRequest(request, method);
    if (!raw) {
        co_return unanswered(QNetworkReply::UnknownNetworkError,
                             QStringLiteral("the network layer made no reply"));
    }
    const ReplyRelease release{raw};
    // Qt carries the Authorization header, and on 307 and 308 the body with
    // its device secret, to the new address: only the service itself may get them.
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, origin = request.url()](const QUrl& target) {
        if (isSameOrigin(target, origin) && isAllowedServiceAddress(target)) {
            emit raw->redirectAllowed();
        } else {
            raw->abort();
        }
    });
    if (!co_await ReplyEnd(raw)) {
        co_return unanswered(QNetworkReply::OperationCanceledError,
                             QStringLiteral("the network manager was destroyed before the answer came"));
    }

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
