/*
 * Puts a WebService behind an HttpServer on the loopback address and lets a test override single
 * routes. Each request is logged, then matched against the scripts, and the service answers unless
 * a script drops the request or sets a status.
 */
#include "testing/web_fixture/web_fixture.hpp"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace ov::testing {

std::array<std::uint8_t, 32> randomSeed() {
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<std::uint8_t, 32> seed;
    std::memcpy(seed.data(), words.data(), seed.size());
    return seed;
}

QJsonObject LoggedRequest::json() const {
    return QJsonDocument::fromJson(request.body).object();
}

WebFixture::WebFixture(Options options)
    : service_(options.signingSeed.value_or(randomSeed()), [] { return QDateTime::currentSecsSinceEpoch(); }),
      server_([this](const HttpRequest& request) { return answer(request); }) {
    // The relay is set before listening starts, so the first request already sees it.
    service_.setRelay(std::move(options.relay));
    listening_ = server_.listen(QHostAddress::LocalHost, options.port);
}

QUrl WebFixture::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.port()));
}

bool WebFixture::script(const QByteArray& method, const QString& pattern, ScriptedReply reply) {
    // Refusing unknown routes here also means that no script can match the empty route of an
    // unmatched request.
    if (!WebService::isRoute(method, pattern)) return false;
    scripts_.append({method, pattern, std::move(reply)});
    return true;
}

std::optional<LoggedRequest> WebFixture::lastRequest(const QString& pattern) const {
    for (auto entry = log_.crbegin(); entry != log_.crend(); ++entry) {
        if (entry->route == pattern) return *entry;
    }
    return std::nullopt;
}

ScheduledReply WebFixture::answer(const HttpRequest& request) {
    const QString route = WebService::routeOf(request.method, request.target).value_or(QString());
    log_.append({request, route});
    // The oldest matching script wins, so scripts for one route are used up in the order they were
    // added; one with `times` 0 stays and hides those after it.
    const auto script = std::find_if(scripts_.begin(), scripts_.end(), [&](const Script& script) {
        return script.method == request.method && script.pattern == route;
    });
    if (script == scripts_.end()) return {{}, service_.handle(request)};

    // A copy, because erasing the script below would leave a reference dangling. With `times` 3,
    // the count goes 3, 2, 1 and the third request erases the script.
    const ScriptedReply reply = script->reply;
    if (reply.times == 1)
        scripts_.erase(script);
    else if (reply.times > 1)
        --script->reply.times;

    if (reply.drop) return {reply.delay, std::nullopt, reply.gate};
    if (reply.status)
        return {reply.delay, HttpResponse{*reply.status, reply.headers, reply.body}, reply.gate};
    // The service does its work now; the delay and the gate hold back only the answer.
    return {reply.delay, service_.handle(request), reply.gate};
}

}  // namespace ov::testing
