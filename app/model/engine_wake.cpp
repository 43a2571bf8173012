// The engine's wake request behind the model's wake sender.
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <string>

#include "app/core/log.hpp"
#include "app/model/wake_sender.hpp"
#include "bindings/core_functions.hpp"

namespace ov::app {
namespace {

constexpr Logger wakeLog{"Orvane wake: "};

std::optional<QString> sendBlocking(const bindings::ServerInfo& server, const std::string& token) {
    try {
        bindings::wake(server, token);
        return std::nullopt;
    } catch (const bindings::CoreError& error) {
        return QString::fromStdString(error.message());
    } catch (const std::exception& error) {
        wakeLog.warning(
            QStringLiteral("the engine's wake request failed: %1").arg(QString::fromUtf8(error.what())));
        return QStringLiteral("no se ha podido enviar la orden de encendido");
    }
}

// The threads wake requests block on. Quitting waits for the global pool's
// work; a wake in flight (up to 15 s) must not hold the quit up, so it runs
// here instead, and the process's end ends it. Never destroyed: a pool's
// destructor waits for its work.
QThreadPool& wakeThreads() {
    static QThreadPool* const threads = new QThreadPool;
    return *threads;
}

QCoro::Task<std::optional<QString>> awaitAnswer(QFuture<std::optional<QString>> answer) {
    co_return co_await answer;
}

}  // namespace

// Not a coroutine: lambdas made inside GCC 12's coroutines may lose their captures.
QCoro::Task<std::optional<QString>> sendEngineWake(services::api::Relay relay, QString wakeToken) {
    return awaitAnswer(QtConcurrent::run(
        &wakeThreads(),
        [server = bindings::ServerInfo{relay.host.toStdString(), relay.port, relay.certSha256.toStdString()},
         token = wakeToken.toStdString()] { return sendBlocking(server, token); }));
}

}  // namespace ov::app
