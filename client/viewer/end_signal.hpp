#pragma once

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <string>
#include <utility>

#include "client/lib/bounded_queue.hpp"

namespace ov::client::viewer {

class EndNotice;
class EndSignal;

// A signal and its notice, made together.
std::pair<EndNotice, EndSignal> make_end_signal();

// How a session's worker learns that the session has ended, and why, so
// that the transfer it cuts short can say so. The session gives the reason
// through the `EndNotice`, or lets the notice go without one.
class EndSignal {
public:
    // A signal that nobody gives: it never fires.
    EndSignal();

    // Whether the session has ended; never waits.
    bool ended();
    // Why the session ended, once it has ended with a reason given.
    const std::optional<std::string>& reason();

    // Completes once the session has ended; takes nothing.
    template <class Token>
    auto async_wait(Token&& token) {
        return receiver_.async_wait(std::forward<Token>(token));
    }

private:
    friend std::pair<EndNotice, EndSignal> make_end_signal();
    explicit EndSignal(QueueReceiver<std::string> receiver) : receiver_(std::move(receiver)) {}
    explicit EndSignal(std::pair<QueueSender<std::string>, QueueReceiver<std::string>> queue)
        : receiver_(std::move(queue.second)), never_given_(std::move(queue.first)) {}
    void take();

    QueueReceiver<std::string> receiver_;
    std::optional<std::string> reason_;
    // Keeps a signal that nobody gives from ever closing.
    QueueSender<std::string> never_given_;
};

// The session's end of an `EndSignal`.
class EndNotice {
public:
    // Fires the signal with `reason`; a second call does nothing.
    void give(std::string reason);

private:
    friend std::pair<EndNotice, EndSignal> make_end_signal();
    explicit EndNotice(QueueSender<std::string> sender) : sender_(std::move(sender)) {}

    QueueSender<std::string> sender_;
};

// Why the session that cut a worker's transfer short ended, for the worker
// to report: waits for the session's end, which follows any of the worker's
// queues closing. None when the session gave no reason, or when the viewer
// has let the session go, which closes the worker's `commands` (what they
// still hold is dropped).
template <class Command>
asio::awaitable<std::optional<std::string>> reason_to_report(EndSignal& session_end,
                                                             QueueReceiver<Command>& commands) {
    auto viewer_gone = [&commands] {
        while (commands.try_pop()) {
        }
        return commands.closed();
    };
    if (viewer_gone()) co_return std::nullopt;
    co_await session_end.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (viewer_gone()) co_return std::nullopt;
    co_return session_end.reason();
}

}  // namespace ov::client::viewer
