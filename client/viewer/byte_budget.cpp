/*
 * Counts the bytes held under a mutex and parks the reader on a timer until some come back. Giving
 * back may happen on another thread, so it only posts the timer's cancellation to the reader's
 * executor.
 */
#include "client/viewer/byte_budget.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace ov::client::viewer {

void ByteBudget::Hold::release() {
    // A moved-from or already released hold has no budget, so its bytes are returned only once.
    if (!budget_) return;
    std::exchange(budget_, nullptr)->give_back(std::exchange(bytes_, 0));
}

std::shared_ptr<ByteBudget> ByteBudget::make(asio::any_io_executor reader, std::size_t limit) {
    return std::shared_ptr<ByteBudget>(new ByteBudget(std::move(reader), limit));
}

ByteBudget::ByteBudget(asio::any_io_executor reader, std::size_t limit)
    : limit_(limit), room_(std::move(reader), asio::steady_timer::time_point::max()) {}

asio::awaitable<ByteBudget::Hold> ByteBudget::take(std::size_t bytes) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // With a limit of 100 and 60 held, 40 fits and 41 waits.
            if (held_ == 0 || held_ + bytes <= limit_) {
                held_ += bytes;
                reader_waiting_ = false;
                co_return Hold(shared_from_this(), bytes);
            }
            reader_waiting_ = true;
        }
        // A give-back posts its wake-up to this strand, so it cannot run
        // before the wait below is in place.
        co_await room_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
}

std::size_t ByteBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void ByteBudget::give_back(std::size_t bytes) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
        // Clearing the flag posts one wake-up per wait; the woken reader checks again and may wait
        // anew.
        wake = std::exchange(reader_waiting_, false);
    }
    if (wake) asio::post(room_.get_executor(), [self = shared_from_this()] { self->room_.cancel(); });
}

}  // namespace ov::client::viewer
