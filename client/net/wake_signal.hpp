#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace ov::client {

// Wakes the coroutines waiting on it. Used only on one strand, by tasks that
// re-check their condition after every wake-up, so no wake-up can be missed:
// `while (!ready()) co_await signal.wait();`
class WakeSignal {
public:
    explicit WakeSignal(asio::any_io_executor strand)
        : timer_(strand, asio::steady_timer::time_point::max()) {}

    asio::awaitable<void> wait() {
        co_await timer_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }

    void notify() { timer_.cancel(); }

private:
    asio::steady_timer timer_;
};

}  // namespace ov::client
