#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ov::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP/1.1 request as it came in.
struct HttpRequest {
    QByteArray method;
    // The request target exactly as sent: the percent-encoded path and query.
    QByteArray target;
    HeaderList headers;
    QByteArray body;

    // A header's value; names compare without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;
};

// Holds back the replies given to it until the test opens it, so that a
// test decides when an answer comes rather than hoping a delay is long
// enough; once open, it lets every reply through at once. Used on the
// server's thread.
class ReplyGate {
public:
    // Runs `reply` now if the gate is open, else when it opens, unless
    // `connection` is gone by then.
    void pass(QObject* connection, std::function<void()> reply);
    void open();

private:
    bool open_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

// What to do with a request: answer it, or close the connection without an
// answer, after a delay and, with a gate, once the gate is open.
struct ScheduledReply {
    std::chrono::milliseconds delay{0};
    // Nothing: the connection is dropped.
    std::optional<HttpResponse> response;
    std::shared_ptr<ReplyGate> gate{};
};

// A minimal HTTP/1.1 server for tests: one request per connection, bodies by
// Content-Length only, every answer closes its connection. Runs on the thread
// that made it.
class HttpServer : public QObject {
public:
    using Handler = std::function<ScheduledReply(const HttpRequest&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);

    // Listens on `address` (port 0: any free port); false when it cannot.
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }

private:
    void accept();

    Handler handler_;
    QTcpServer server_;
};

}  // namespace ov::testing
