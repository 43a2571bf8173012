#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace ov::services {

// What came back for one request. An HTTP answer is known by its status,
// also when the network layer reports an error beside it; no status means
// that no answer came (offline, refused, time-out...).
struct HttpAnswer {
    std::optional<int> status;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;

    // A header of the answer; names compare without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Sends one request and waits for its whole answer. A redirect is followed
// only within the request's own origin, to an address that requests may go
// to; any other ends the request with the redirect's status. Without a payload the request
// carries no body and no content type. A request still running when `network`
// is destroyed ends at once, without an answer.
QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager* network, QNetworkRequest request, QByteArray method,
                                 std::optional<QByteArray> payload);

}  // namespace ov::services
