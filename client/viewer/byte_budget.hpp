#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

namespace ov::client::viewer {

// The bytes of the host's messages that wait for a worker or that a worker
// still holds, bounded. The session's reader takes room for a message before
// it hands the message on, and waits while there is none: it then reads no
// further, and QUIC flow control slows the host. The room comes back when
// the worker is done with the message, on whatever thread that is.
class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
public:
    // Room taken for one message; given back when it goes.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : budget_(std::move(other.budget_)), bytes_(std::exchange(other.bytes_, 0)) {}
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                release();
                budget_ = std::move(other.budget_);
                bytes_ = std::exchange(other.bytes_, 0);
            }
            return *this;
        }
        ~Hold() { release(); }

    private:
        friend class ByteBudget;
        Hold(std::shared_ptr<ByteBudget> budget, std::size_t bytes)
            : budget_(std::move(budget)), bytes_(bytes) {}
        void release();

        std::shared_ptr<ByteBudget> budget_;
        std::size_t bytes_ = 0;
    };

    // `reader` is the strand the reader takes room on.
    static std::shared_ptr<ByteBudget> make(asio::any_io_executor reader, std::size_t limit);

    // Room for `bytes`, waiting until they fit; a message larger than the
    // whole budget passes once nothing else is held. On the reader's strand.
    asio::awaitable<Hold> take(std::size_t bytes);

    std::size_t held() const;

private:
    ByteBudget(asio::any_io_executor reader, std::size_t limit);
    void give_back(std::size_t bytes);

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::size_t held_ = 0;         // guarded by mutex_
    bool reader_waiting_ = false;  // guarded by mutex_
    asio::steady_timer room_;      // never expires; cancelled when room comes back
};

// Puts `hold` into the alternative of `event` that keeps one; an event that
// keeps none lets it go at once.
template <class Event>
void keep_hold(Event& event, ByteBudget::Hold hold) {
    std::visit(
        [&hold](auto& alternative) {
            if constexpr (requires { alternative.hold; }) alternative.hold = std::move(hold);
        },
        event);
}

}  // namespace ov::client::viewer
