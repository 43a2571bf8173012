#pragma once

#include <asio/associated_cancellation_slot.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_type.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "client/lib/pending_completion.hpp"

namespace ov::client {

// Wakes the coroutines waiting on it. Used on one strand, by tasks that
// re-check their condition after every wake-up, so no wake-up can be missed:
// `while (!ready()) co_await signal.wait();`
// A woken waiter goes straight into its strand's queue, or runs at once with
// `notify_here`. A cancelled wait (a lost race) ends at once; cancellation
// may come from any thread.
class WakeSignal {
public:
    WakeSignal() = default;
    // Wakes whoever still waits, as notify() does.
    ~WakeSignal();

    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    asio::awaitable<void> wait() {
        auto start = [this](auto handler) { add(std::move(handler)); };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(start, asio::use_awaitable);
    }

    // Queues every waiter on its strand.
    void notify();

    // Runs every waiter now, before returning. Only on the strand, and never
    // from inside code that a waiter may call back into.
    void notify_here();

private:
    struct Waiter {
        std::uint64_t id;
        std::unique_ptr<detail::PendingCompletion<>> done;
    };

    template <class Handler>
    void add(Handler handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        std::lock_guard lock(mutex_);
        const std::uint64_t id = next_id_++;
        if (slot.is_connected()) slot.assign([this, id](asio::cancellation_type) { cancel(id); });
        waiters_.push_back({id, std::make_unique<detail::HandlerCompletion<Handler>>(std::move(handler))});
    }

    std::vector<Waiter> take_all();
    void cancel(std::uint64_t id);

    std::mutex mutex_;  // for the waiters: a cancellation may come from another thread
    std::vector<Waiter> waiters_;
    std::uint64_t next_id_ = 0;
};

}  // namespace ov::client
