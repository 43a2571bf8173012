#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "testing/web_fixture/http_server.hpp"
#include "testing/web_fixture/web_service.hpp"

namespace ov::testing {

// A request the fixture received, with the route it matched (empty when none).
struct LoggedRequest {
    HttpRequest request;
    QString route;

    // The body read as a JSON object; empty when it is none.
    QJsonObject json() const;
};

// Replaces or holds up the fixture's own answer on one route. With a status,
// the route's work is skipped and this answer given; with `drop`, the
// connection closes without an answer; with neither, the route answers as
// usual, after the delay and, with a gate, once the test opens it.
struct ScriptedReply {
    std::optional<int> status{};
    QByteArray body{};
    HeaderList headers{};
    std::chrono::milliseconds delay{0};
    bool drop = false;
    // How many requests it applies to; 0 for every one.
    int times = 1;
    std::shared_ptr<ReplyGate> gate{};
};

// The local web service for tests and for trying Orvane on one machine: the
// routes of WebService over plain HTTP on 127.0.0.1, scriptable per route,
// with a log of every request.
class WebFixture {
public:
    struct Options {
        // The Ed25519 seed of the token-signing key; a fresh one when absent.
        std::optional<std::array<std::uint8_t, 32>> signingSeed;
        quint16 port = 0;
        std::optional<RelayAddress> relay;
    };

    WebFixture() : WebFixture(Options{}) {}
    explicit WebFixture(Options options);

    bool listening() const { return listening_; }
    // "http://127.0.0.1:<port>/"
    QUrl baseUrl() const;
    WebService& service() { return service_; }

    // Scripts the route named by its method and pattern as the route table
    // writes it ("POST", "api/v1/devices/{id}/wake"); false for no such route.
    bool script(const QByteArray& method, const QString& pattern, ScriptedReply reply);
    const QList<LoggedRequest>& requests() const { return log_; }
    // The last request on a route, if any.
    std::optional<LoggedRequest> lastRequest(const QString& pattern) const;

private:
    struct Script {
        QByteArray method;
        QString pattern;
        ScriptedReply reply;
    };

    ScheduledReply answer(const HttpRequest& request);

    WebService service_;
    HttpServer server_;
    bool listening_ = false;
    QList<Script> scripts_;
    QList<LoggedRequest> log_;
};

// A fresh random Ed25519 seed.
std::array<std::uint8_t, 32> randomSeed();

}  // namespace ov::testing
