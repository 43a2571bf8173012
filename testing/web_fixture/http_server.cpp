/*
 * Reads one request from each TCP connection, passes it to the server's handler and writes back,
 * or withholds, the reply the handler chose. accept() wraps each socket in a Connection, which
 * buffers bytes until head and body are complete, then waits out the reply's delay and its gate.
 * Everything runs on the event loop, so nothing blocks while a reply is pending. The socket's
 * disconnection deletes the Connection and with it any reply still waiting.
 */
#include "testing/web_fixture/http_server.hpp"

#include <QTcpSocket>
#include <QTimer>

namespace ov::testing {
namespace {

constexpr qsizetype max_head_bytes = 64 * 1024;
constexpr qsizetype max_body_bytes = 1024 * 1024;

struct Head {
    QByteArray method;
    QByteArray target;
    HeaderList headers;
    qsizetype contentLength = 0;
};

// Takes the head without its closing blank line. The request line must have exactly three parts
// split by single spaces, so "GET /a HTTP/1.1" passes and "GET /a" gives nothing, as does a header
// line without a name before its colon.
std::optional<Head> parseHead(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return std::nullopt;
    Head head{requestLine[0], requestLine[1], {}, 0};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Values are kept as sent, but for the space after the colon, so
        // that tests see a trailing space too.
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return std::nullopt;
        const QByteArray name = line.left(colon).trimmed();
        QByteArray value = line.mid(colon + 1);
        while (value.startsWith(' ') || value.startsWith('\t')) value.remove(0, 1);
        head.headers.append({name, value});
        // The length is read from a trimmed copy, so the stored value keeps its trailing space. If
        // the header is repeated, the last one counts.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            head.contentLength = value.trimmed().toLongLong(&ok);
            if (!ok || head.contentLength < 0) return std::nullopt;
        }
    }
    return head;
}

QByteArray responseText(const HttpResponse& response) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + " Fixture\r\n";
    bool typed = false;
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
        typed = typed || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    // A body without a type of its own is sent as JSON, which spares handlers from naming it each
    // time.
    if (!typed && !response.body.isEmpty()) text += "Content-Type: application/json\r\n";
    text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + response.body;
}

void answer(QTcpSocket* socket, const HttpResponse& response) {
    socket->write(responseText(response));
    // Closes only after the written bytes have gone out, unlike abort(), which discards them.
    socket->disconnectFromHost();
}

// One client connection: gathers its one request, hands it to the handler
// and answers as the handler says.
class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, const HttpServer::Handler& handler) : socket_(socket), handler_(handler) {
        // The socket came as a child of the QTcpServer; now it lives and dies with this
        // connection.
        socket_->setParent(this);
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
    }

private:
    void read() {
        buffer_ += socket_->readAll();
        // Bytes after the first request are drained but never parsed, so the handler runs at most
        // once per connection.
        if (handled_) return;
        const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // A head that grows past the limit without ending gets no answer, just a dropped
            // connection.
            if (buffer_.size() > max_head_bytes) socket_->abort();
            return;
        }
        const auto head = parseHead(buffer_.left(headEnd));
        if (!head || head->contentLength > max_body_bytes) {
            handled_ = true;
            answer(socket_, {400, {}, {}});
            return;
        }
        const QByteArray body = buffer_.mid(headEnd + 4);
        // The head is parsed again on the next readyRead, since nothing but the buffer is kept
        // between calls.
        if (body.size() < head->contentLength) return;
        handled_ = true;
        const ScheduledReply reply =
            handler_(HttpRequest{head->method, head->target, head->headers, body.left(head->contentLength)});
        // With `this` as context, the timer does not fire once the connection has been deleted, so
        // `send` never touches a dead socket. The gate is asked only after the delay has passed.
        QTimer::singleShot(reply.delay, this, [this, response = reply.response, gate = reply.gate] {
            auto send = [this, response] {
                if (response) {
                    answer(socket_, *response);
                } else {
                    socket_->abort();
                }
            };
            if (gate) {
                gate->pass(this, std::move(send));
            } else {
                send();
            }
        });
    }

    QTcpSocket* socket_;
    // Refers to the server's own handler; the server is this connection's parent.
    const HttpServer::Handler& handler_;
    QByteArray buffer_;
    bool handled_ = false;
};

}  // namespace

void ReplyGate::pass(QObject* connection, std::function<void()> reply) {
    if (open_) {
        reply();
        return;
    }
    waiting_.emplace_back(connection, std::move(reply));
}

void ReplyGate::open() {
    open_ = true;
    // The list is emptied before any reply runs, so a reply that calls pass() cannot disturb the
    // loop; with open_ already set, it runs at once.
    for (auto& [connection, reply] : std::exchange(waiting_, {})) {
        if (connection) reply();
    }
}

std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

HttpServer::HttpServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void HttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* connection = new Connection(socket, handler_);
        connection->setParent(this);
        // Covers both endings, an answer followed by a close and an abort, as well as a client
        // that leaves early.
        QObject::connect(socket, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
    }
}

}  // namespace ov::testing
