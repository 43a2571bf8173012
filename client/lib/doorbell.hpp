#pragma once

#include <asio/async_result.hpp>
#include <asio/use_awaitable.hpp>

#include <cassert>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "client/lib/pending_completion.hpp"

namespace ov::client {

// Tells one waiting task that something it watches may have changed, so that
// a task serving several queues waits for all of them with one operation
// instead of a race of one wait per queue. Rings are not counted: a wait
// takes every ring since the last one, and a ring with nobody waiting is
// kept for the next wait. The waiter looks again at what it watches.
class Doorbell {
public:
    // Callable from any thread.
    void ring() {
        std::unique_ptr<detail::PendingCompletion<std::error_code>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (!waiter_) {
                rung_ = true;
                return;
            }
            waiter = std::move(waiter_);
        }
        waiter->complete({});
    }

    // Completes once rung, at once when rung since the last wait. One task
    // waits at a time; the wait cannot be cancelled, so it is not for a race.
    template <class Token = asio::use_awaitable_t<>>
    auto async_wait(Token&& token = {}) {
        return asio::async_initiate<Token, void(std::error_code)>(
            [this](auto handler) {
                using Completion = detail::HandlerCompletion<decltype(handler), std::error_code>;
                auto done = std::make_unique<Completion>(std::move(handler));
                std::unique_lock lock(mutex_);
                assert(!waiter_ && "one task waits at a time");
                if (!std::exchange(rung_, false)) {
                    waiter_ = std::move(done);
                    return;
                }
                lock.unlock();
                done->complete({});
            },
            token);
    }

private:
    std::mutex mutex_;
    bool rung_ = false;
    std::unique_ptr<detail::PendingCompletion<std::error_code>> waiter_;
};

}  // namespace ov::client
