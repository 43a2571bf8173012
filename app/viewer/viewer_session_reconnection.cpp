// Coming back after a connection broke: attempts after 1, 2, 4, 8 and then
// every 15 seconds, for as long as an attempt can start within two minutes
// of the loss; and the user's own reconnection.
#include <QPointer>

#include <algorithm>
#include <iterator>

#include "app/core/sleep.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

// teardown() leaves audioWanted_ alone, so checkCanPlayAudio() can turn wanted sound on again
// after the reconnection. The budget runs from this moment, not from each attempt.
void ViewerSession::beginReconnecting() {
    if (!startArgs_ || closedByUser_) return;
    teardown();
    setReconnectGaveUp(false);
    reconnectBegan_ = services_.clock->now();
    setReconnectAttempt(0);
    scheduleReconnect(std::nullopt);
}

void ViewerSession::scheduleReconnect(std::optional<QString> text) {
    if (!reconnectBegan_ || closedByUser_) return;
    constexpr auto lastDelay = std::size(reconnectDelays) - 1;
    const std::chrono::milliseconds delay =
        reconnectDelays[std::min(static_cast<std::size_t>(reconnectAttempt_), lastDelay)];
    // The wait ahead counts too: with a 120 s budget and a 15 s delay, 100 s elapsed gives 115 and
    // the attempt is planned, while 110 s gives 125 and the session closes.
    if (services_.clock->now() - *reconnectBegan_ + delay > reconnectBudget) {
        stopReconnecting();
        setReconnectGaveUp(true);
        teardown();
        setState(State::closed(QString::fromUtf8(gaveUpText)));
        return;
    }
    setReconnectAttempt(reconnectAttempt_ + 1);
    setState(State::connecting(text.value_or(QString())));
    reconnectTask_.start([this, self = QPointer(this), delay](CancelToken token) -> QCoro::Task<> {
        if (!co_await sleepFor(*services_.clock, delay, token) || !self) co_return;
        if (!reconnectBegan_ || !startArgs_) co_return;
        teardown();
        const StartArgs args = *startArgs_;
        const std::optional<OpenFailure> failure = co_await open(args.api, args.identity, args.useAccount);
        // No failure means the engine is connecting, and its Connected or Closed event decides
        // what follows. A failure without text means the opening was overtaken, so no retry is
        // planned.
        if (!self || token.isCancelled() || !failure || !failure->text) co_return;
        scheduleReconnect(failure->text);
    });
}

void ViewerSession::stopReconnecting() {
    reconnectTask_.cancel();
    reconnectBegan_.reset();
    setReconnectAttempt(0);
}

void ViewerSession::reconnect(std::optional<bool> useAccount) {
    if (!startArgs_) return;
    const StartArgs args = *startArgs_;
    setAudioWanted(false);
    setRemoteResolution(defaultRemoteResolution(settings_));
    stopReconnecting();
    setReconnectGaveUp(false);
    teardown();
    // Passed as parameters because the coroutine keeps those in its own frame; captures would go
    // with this temporary lambda while the coroutine still waits.
    [](QPointer<ViewerSession> self, StartArgs args, bool useAccount) -> QCoro::Task<> {
        if (self) co_await self->start(args.api, args.identity, useAccount);
    }(QPointer(this), args, useAccount.value_or(args.useAccount));
}

}  // namespace ov::app
