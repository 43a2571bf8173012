/*
 * Runs a write as a detached task and passes its outcome back through a one-place queue. Each new
 * write first collects the earlier outcome, which keeps the writes in order and brings a failure
 * to the next caller.
 */
#include "client/net/write_behind.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <utility>

namespace ov::client {
namespace {

asio::awaitable<void> write_and_report(asio::awaitable<Result<void>> write,
                                       QueueSender<Result<void>> outcome) {
    Result<void> written = co_await std::move(write);
    outcome.try_push(std::move(written));
}

}  // namespace

asio::awaitable<Result<void>> WriteBehind::write(asio::awaitable<Result<void>> write, bool behind) {
    Result<void> previous = co_await wait();
    // `write` has not started yet, as an asio awaitable runs only once awaited or spawned, so
    // dropping it here puts nothing on the stream.
    if (!previous.ok()) co_return previous;
    if (!behind) co_return co_await std::move(write);
    auto [outcome, receiver] = make_bounded_queue<Result<void>>(1);
    asio::co_spawn(executor_, write_and_report(std::move(write), std::move(outcome)), asio::detached);
    in_flight_.emplace(std::move(receiver));
    // Success here speaks for the earlier write; this one's outcome comes from the next wait() or
    // write().
    co_return previous;
}

asio::awaitable<Result<void>> WriteBehind::wait() {
    if (!in_flight_) co_return Result<void>();
    std::optional<Result<void>> outcome = co_await in_flight_->async_pop();
    in_flight_.reset();
    // A write that ends without an outcome has ended by an exception.
    if (!outcome) co_return Error("write abandoned");
    co_return std::move(*outcome);
}

}  // namespace ov::client
