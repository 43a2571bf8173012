#include "client/net/run_on.hpp"

#include <gtest/gtest.h>

#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Strand = asio::strand<asio::io_context::executor_type>;

// An operation that waits until it is cancelled. `waiting` is set once its
// cancellation handler is in place; `cancelledOnStrand` tells whether that
// handler ran on `strand`, the executor the operation belongs to.
struct WaitForCancellation {
    Strand strand;
    std::promise<void>& waiting;
    std::promise<bool>& cancelledOnStrand;

    template <class Handler>
    void operator()(Handler handler) const {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto pending = std::make_shared<Handler>(std::move(handler));
        slot.assign(
            [pending, strand = strand, &cancelledOnStrand = cancelledOnStrand](asio::cancellation_type) {
                cancelledOnStrand.set_value(strand.running_in_this_thread());
                asio::post(strand, [pending] { (*pending)(asio::error::operation_aborted); });
            });
        waiting.set_value();
    }
};

asio::awaitable<int> wait_for_cancellation(WaitForCancellation wait) {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::error_code)>(wait,
                                                                                        asio::use_awaitable);
    co_return 0;
}

// A task on one strand awaits work on another (as a session awaits a read on
// its connection's strand) and is cancelled on its own strand: the work's
// cancellation must run on the work's strand, never beside it on another
// thread.
TEST(RunOn, CancellingTheCallerCancelsTheTaskOnItsOwnExecutor) {
    std::promise<void> waiting;
    std::promise<bool> cancelledOnStrand;
    std::promise<std::exception_ptr> ended;
    asio::cancellation_signal cancel;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    Strand callerStrand = asio::make_strand(io);
    Strand taskStrand = asio::make_strand(io);

    auto caller = [&]() -> asio::awaitable<void> {
        // Named before the co_await: GCC 12 destroys an aggregate argument of a
        // coroutine built inside a co_await expression twice, which here drops
        // one reference of the task's strand too many.
        auto task = wait_for_cancellation({taskStrand, waiting, cancelledOnStrand});
        co_await run_on(taskStrand, std::move(task));
    };
    asio::co_spawn(
        callerStrand, caller(),
        asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) { ended.set_value(e); }));
    auto waitingFuture = waiting.get_future();
    auto cancelledFuture = cancelledOnStrand.get_future();
    auto endedFuture = ended.get_future();
    const bool started = waitingFuture.wait_for(5s) == std::future_status::ready;
    if (started) asio::post(callerStrand, [&] { cancel.emit(asio::cancellation_type::terminal); });
    const bool cancelled = started && cancelledFuture.wait_for(5s) == std::future_status::ready;
    const bool finished = cancelled && endedFuture.wait_for(5s) == std::future_status::ready;
    work.reset();
    if (!finished) io.stop();
    runner.join();

    ASSERT_TRUE(finished) << "the cancelled task did not end";
    EXPECT_TRUE(cancelledFuture.get());
    const std::exception_ptr failure = endedFuture.get();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
}

}  // namespace
}  // namespace ov::client
