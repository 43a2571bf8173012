#include "client/net/wake_signal.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <memory>

#include "client/lib/runtime.hpp"
#include "client/net/run_on.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

// A task on the signal's strand that counts its wake-ups.
asio::awaitable<void> count_wakes(std::shared_ptr<WakeSignal> signal, std::shared_ptr<int> woken) {
    co_await signal->wait();
    ++*woken;
}

// Lets everything already queued on the current strand run.
asio::awaitable<void> let_queued_run() {
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(executor, asio::use_awaitable);
}

// How many of two waiters had run right after the signal was given, and
// how many once the strand had run what was queued.
struct Wakes {
    int right_after = 0;
    int later = 0;
};

Wakes wakes_of_two_waiters(bool here) {
    auto on_strand = [here]() -> asio::awaitable<Wakes> {
        auto strand = co_await asio::this_coro::executor;
        auto signal = std::make_shared<WakeSignal>();
        auto woken = std::make_shared<int>(0);
        asio::co_spawn(strand, count_wakes(signal, woken), asio::detached);
        asio::co_spawn(strand, count_wakes(signal, woken), asio::detached);
        co_await let_queued_run();  // both wait now

        if (here) {
            signal->notify_here();
        } else {
            signal->notify();
        }
        Wakes wakes;
        wakes.right_after = *woken;
        co_await let_queued_run();
        wakes.later = *woken;
        co_return wakes;
    };
    auto strand = asio::make_strand(Runtime::get().io());
    auto wakes = Runtime::get().block_on_for(run_on(strand, on_strand()), 5s);
    if (!wakes || !wakes->ok()) ADD_FAILURE() << "the waiters were not woken";
    return wakes && wakes->ok() ? **wakes : Wakes{};
}

TEST(WakeSignal, NotifyHereRunsEveryWaiterBeforeItReturns) {
    const Wakes wakes = wakes_of_two_waiters(true);
    EXPECT_EQ(wakes.right_after, 2);
}

TEST(WakeSignal, NotifyQueuesEveryWaiterOnTheStrand) {
    const Wakes wakes = wakes_of_two_waiters(false);
    EXPECT_EQ(wakes.right_after, 0);
    EXPECT_EQ(wakes.later, 2);
}

// A reader waits on its connection's strand while the race it is part of
// runs elsewhere; losing the race must end the wait, though nothing is
// ever signalled.
TEST(WakeSignal, AWaitThatLosesARaceRunFromAnotherExecutorEnds) {
    auto race = []() -> asio::awaitable<std::size_t> {
        using namespace asio::experimental::awaitable_operators;
        auto strand = asio::make_strand(Runtime::get().io());
        auto signal = std::make_shared<WakeSignal>();
        auto wait_forever = [](std::shared_ptr<WakeSignal> signal) -> asio::awaitable<bool> {
            for (;;) co_await signal->wait();
        };
        auto timeout = []() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
            co_await timer.async_wait(asio::use_awaitable);
        };
        auto waiting = run_on(strand, wait_forever(signal));
        auto timing_out = timeout();
        auto winner = co_await (std::move(waiting) || std::move(timing_out));
        co_return winner.index();
    };
    auto winner = Runtime::get().block_on_for(race(), 5s);
    ASSERT_TRUE(winner.has_value()) << "the losing wait never ended";
    ASSERT_TRUE(winner->ok());
    EXPECT_EQ(**winner, 1u);
}

}  // namespace
}  // namespace ov::client
