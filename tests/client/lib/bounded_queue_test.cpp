/*
 * Drives a bounded queue through its non-blocking, coroutine and thread-blocking calls and checks
 * order, refusal when full, byte limits, closing and cancelled waits. Values enter through senders
 * that can be copied and leave through a receiver that is moved to where it is needed. The queue
 * reads as closed once the last counted sender is gone and the values are drained, while the loss
 * of the receiver refuses pushes. Several tests step an io_context by hand: poll() runs what is
 * ready and leaves waiters suspended, so the queue can be examined in between.
 */
#include "client/lib/bounded_queue.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// Runs `task` on a private context until everything it started is done.
template <class T>
T run(asio::awaitable<T> task) {
    asio::io_context io;
    auto result = asio::co_spawn(io, std::move(task), asio::use_future);
    // The future is ready when run() returns, so get() hands over the value, or rethrows in the
    // test what the task threw.
    io.run();
    return result.get();
}

// Suspends only the calling coroutine, so others on the same context go on. The tests use it to
// let a receiver reach its wait before the next value comes.
asio::awaitable<void> pause(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// Stops at the first empty answer without waiting, so it cannot tell an open queue from a closed
// one; callers check closed() for that.
std::vector<int> drain(QueueReceiver<int>& rx) {
    std::vector<int> got;
    while (auto value = rx.try_pop()) got.push_back(*value);
    return got;
}

TEST(BoundedQueue, HoldsCapacityValuesInOrderAndRefusesMore) {
    auto [tx, rx] = make_bounded_queue<int>(3);
    EXPECT_EQ(tx.try_push(1), PushResult::pushed);
    EXPECT_EQ(tx.try_push(2), PushResult::pushed);
    EXPECT_EQ(tx.try_push(3), PushResult::pushed);
    EXPECT_EQ(tx.try_push(4), PushResult::full);
    EXPECT_EQ(rx.try_pop(), 1);
    EXPECT_EQ(tx.try_push(5), PushResult::pushed);
    // The refused 4 left no trace, and 5 went behind 2 and 3 into the place that 1 had freed.
    EXPECT_EQ(drain(rx), (std::vector<int>{2, 3, 5}));
    EXPECT_FALSE(rx.closed());
}

// A queue of texts bounded at `limit` bytes of them.
ByteBound<std::string> text_bytes(std::size_t limit) {
    return {limit, [](const std::string& text) { return text.size(); }};
}

std::vector<std::string> drain(QueueReceiver<std::string>& rx) {
    std::vector<std::string> got;
    while (auto value = rx.try_pop()) got.push_back(*value);
    return got;
}

TEST(BoundedQueue, BoundedInBytesTakesACostlyValueOnlyBelowItsLimitAndAFreeOneWhereverThereIsAPlace) {
    // Four places and 10 bytes. The sum is tested before a value enters: at 6 the second text is
    // taken and makes 12, so "c" is refused. Taking out "aaaaaa" leaves 6, and "c" then enters and
    // makes 7.
    auto [tx, rx] = make_bounded_queue<std::string>(4, text_bytes(10));
    EXPECT_EQ(tx.try_push("aaaaaa"), PushResult::pushed);
    EXPECT_EQ(tx.try_push("bbbbbb"), PushResult::pushed);  // below the limit when it came
    EXPECT_EQ(tx.try_push("c"), PushResult::full);
    EXPECT_EQ(tx.try_push(""), PushResult::pushed);  // costs nothing
    EXPECT_EQ(rx.try_pop(), "aaaaaa");
    EXPECT_EQ(tx.try_push("c"), PushResult::pushed);
    EXPECT_EQ(tx.try_push(""), PushResult::pushed);
    EXPECT_EQ(tx.try_push(""), PushResult::full);  // no place left
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"bbbbbb", "", "c", ""}));
    // The drain left 0 bytes, which is below 10. Without this rule a value larger than the limit
    // could never be sent.
    EXPECT_EQ(tx.try_push(std::string(100, 'd')), PushResult::pushed);  // alone, whatever its size
}

TEST(BoundedQueue, WaitingPushersEnterInArrivalOrderAsTheirBytesAreTakenOut) {
    auto [tx, rx] = make_bounded_queue<std::string>(8, text_bytes(4));
    asio::io_context io;
    // Six bytes pass a limit of 4 only because the queue is empty, and from then on they hold back
    // each push that costs something.
    ASSERT_EQ(tx.try_push("grande"), PushResult::pushed);
    std::vector<std::string> accepted;
    for (std::string value : {"a", "b", "cccc", "d"}) {
        // co_spawn gets the lambda itself, not the awaitable it returns, and so keeps the captures
        // alive for as long as the coroutine is suspended.
        asio::co_spawn(
            io,
            [&accepted, sender = tx, value]() mutable -> asio::awaitable<void> {
                if (co_await sender.async_push(value)) accepted.push_back(value);
            },
            asio::detached);
    }
    io.poll();
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(rx.try_pop(), "grande");
    // With "grande" out the sum starts at 0: "a" makes it 1, "b" makes it 2, and "cccc" enters at
    // 2 and makes it 6.
    io.poll();
    // Below the limit for "a", "b" and "cccc"; "d" waits behind them.
    EXPECT_EQ(accepted, (std::vector<std::string>{"a", "b", "cccc"}));
    // Leaves 5 bytes, which is not below 4, so "d" goes on waiting and the count stays at three.
    EXPECT_EQ(rx.try_pop(), "a");
    io.poll();
    EXPECT_EQ(accepted.size(), 3u);
    EXPECT_EQ(rx.try_pop(), "b");
    EXPECT_EQ(rx.try_pop(), "cccc");
    io.poll();
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"d"}));
}

TEST(BoundedQueue, ClosesWhenTheLastCountedSenderGoesAndDrainsFirst) {
    auto [tx, rx] = make_bounded_queue<int>(4);
    QueueSender<int> copy = tx;
    QueueSender<int> assigned;
    assigned = copy;
    // A move hands the count over instead of adding to it: `copy`, `assigned` and `moved` are now
    // the three counted senders and `tx` is empty.
    QueueSender<int> moved = std::move(tx);
    EXPECT_FALSE(tx);

    ASSERT_EQ(moved.try_push(1), PushResult::pushed);
    ASSERT_EQ(copy.try_push(2), PushResult::pushed);
    moved.reset();
    copy.reset();
    EXPECT_FALSE(rx.closed()) << "one counted sender is still alive";
    ASSERT_EQ(assigned.try_push(3), PushResult::pushed);
    assigned.reset();

    EXPECT_FALSE(rx.closed()) << "closed only once drained";
    // No sender is left, yet async_pop() still hands out 1, 2 and 3 before it completes empty and
    // ends the loop.
    auto received = run([](QueueReceiver<int> rx) -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (auto value = co_await rx.async_pop()) got.push_back(*value);
        EXPECT_TRUE(rx.closed());
        co_return got;
    }(std::move(rx)));
    EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
}

TEST(BoundedQueue, LastSenderLeavingWakesAWaitingReceiver) {
    asio::io_context io;
    auto [tx, rx] = make_bounded_queue<int>(1);
    // Spawned before the sender's coroutine, so the pop is already waiting on the empty queue when
    // the sender goes 5 ms later.
    auto popped = asio::co_spawn(io, rx.async_pop(), asio::use_future);
    // The sender is a parameter because a coroutine's frame keeps its parameters. A capture would
    // be gone with this temporary lambda before io.run() starts the coroutine.
    asio::co_spawn(
        io,
        [](QueueSender<int> tx) -> asio::awaitable<void> {
            co_await pause(5ms);
            tx.reset();
        }(std::move(tx)),
        asio::detached);
    io.run();
    EXPECT_EQ(popped.get(), std::nullopt);
}

TEST(BoundedQueue, DroppingTheReceiverRefusesEveryPushAndReleasesWaiters) {
    auto [tx, rx] = make_bounded_queue<std::string>(1);
    ASSERT_EQ(tx.try_push("queued"), PushResult::pushed);

    asio::io_context io;
    auto waiting_async = asio::co_spawn(io, tx.async_push("async"), asio::use_future);
    io.run_one();  // the push is now waiting for room
    std::promise<void> blocked;
    auto waiting_thread = std::async(std::launch::async, [sender = tx, &blocked]() mutable {
        blocked.set_value();
        return sender.push_blocking("blocking");
    });
    blocked.get_future().wait();
    std::this_thread::sleep_for(10ms);  // let the thread reach its wait; the result holds either way

    { auto gone = std::move(rx); }
    // The asynchronous push can only resume while its context runs, so this must come before
    // get(), which would otherwise wait for ever.
    io.run();
    EXPECT_FALSE(waiting_async.get());
    EXPECT_FALSE(waiting_thread.get());
    // The pushes above were waiting when the receiver went; these begin afterwards, and each of
    // the three kinds must be refused too.
    EXPECT_EQ(tx.try_push("late"), PushResult::closed);
    EXPECT_FALSE(tx.push_blocking("late"));
    EXPECT_FALSE(run(tx.async_push("late")));
}

TEST(BoundedQueue, WaitingPushersAreServedInArrivalOrder) {
    auto [tx, rx] = make_bounded_queue<int>(1);
    asio::io_context io;
    std::vector<std::future<bool>> pushes;
    for (int i = 0; i < 4; ++i) pushes.push_back(asio::co_spawn(io, tx.async_push(i), asio::use_future));
    io.poll();  // the first fills the queue, the other three wait
    EXPECT_EQ(pushes[1].wait_for(0s), std::future_status::timeout);

    std::vector<int> got;
    while (got.size() < 4) {
        // Each pop frees the only place and the poll() below lets the longest-waiting push fill
        // it, so the next round finds a value: 0 goes out, 1 comes in, and so on.
        auto value = rx.try_pop();
        ASSERT_TRUE(value);
        got.push_back(*value);
        // A context that has run out of work is stopped, and poll() runs nothing on it until it is
        // restarted.
        io.restart();
        io.poll();
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
    for (auto& push : pushes) EXPECT_TRUE(push.get());
}

TEST(BoundedQueue, BlockingPushWaitsForRoomMadeByACoroutine) {
    auto [tx, rx] = make_bounded_queue<int>(1);
    ASSERT_EQ(tx.try_push(1), PushResult::pushed);
    auto pusher = std::async(std::launch::async, [sender = std::move(tx)]() mutable {
        const bool second = sender.push_blocking(2);
        const bool third = sender.push_blocking(3);
        // Gives up the only sender, which ends the receiving loop below. Leaving that to the
        // lambda's destruction would not do, as `pusher` may keep the lambda after it has run.
        sender.reset();
        return second && third;
    });
    // A thread that is slow to start times out here as well, so a busy machine cannot make this
    // check fail.
    EXPECT_EQ(pusher.wait_for(20ms), std::future_status::timeout) << "the queue was full";

    auto got = run([](QueueReceiver<int> rx) -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (auto value = co_await rx.async_pop()) got.push_back(*value);
        co_return got;
    }(std::move(rx)));
    EXPECT_TRUE(pusher.get());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(BoundedQueue, BlockingPopWaitsForACoroutinesValuesThenSeesTheClose) {
    auto [tx, rx] = make_bounded_queue<int>(1);
    auto popper = std::async(std::launch::async, [receiver = std::move(rx)]() mutable {
        std::vector<int> got;
        while (auto value = receiver.pop_blocking()) got.push_back(*value);
        return got;
    });
    EXPECT_EQ(popper.wait_for(20ms), std::future_status::timeout) << "nothing was queued yet";

    // The pause before each push gives the popper time to empty the queue and block again. The
    // sender belongs to the coroutine's frame and goes with it, which closes the queue and ends
    // the popper's loop.
    run([](QueueSender<int> tx) -> asio::awaitable<int> {
        for (int i = 1; i <= 3; ++i) {
            co_await pause(5ms);
            EXPECT_TRUE(co_await tx.async_push(i));
        }
        co_return 0;
    }(std::move(tx)));
    EXPECT_EQ(popper.get(), (std::vector<int>{1, 2, 3}));
}

TEST(BoundedQueue, ManySendersOnOtherThreadsLoseNothingAndKeepEachOnesOrder) {
    constexpr int senders = 4;
    constexpr int per_sender = 500;
    // Eight places for 2000 values, so that senders keep meeting a full queue and have to wait.
    auto [tx, rx] = make_bounded_queue<std::pair<int, int>>(8);

    asio::io_context io;
    auto received = asio::co_spawn(
        io,
        [](QueueReceiver<std::pair<int, int>> rx) -> asio::awaitable<std::vector<std::vector<int>>> {
            std::vector<std::vector<int>> by_sender(senders);
            while (auto value = co_await rx.async_pop()) by_sender[value->first].push_back(value->second);
            co_return by_sender;
        }(std::move(rx)),
        asio::use_future);

    // Two senders await on their own context, two block plain threads.
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        // Each thread owns a copy of the sender and drops it on ending, so the queue closes when
        // the last thread is done.
        threads.emplace_back([s, sender = tx]() mutable {
            if (s % 2 == 0) {
                for (int i = 0; i < per_sender; ++i) EXPECT_TRUE(sender.push_blocking({s, i}));
                return;
            }
            run([](int s, QueueSender<std::pair<int, int>> sender) -> asio::awaitable<int> {
                for (int i = 0; i < per_sender; ++i) EXPECT_TRUE(co_await sender.async_push({s, i}));
                co_return 0;
            }(s, sender));
        });
    }
    // If this sender stayed, the queue would never close and receiver.join() would hang.
    tx.reset();
    std::thread receiver([&io] { io.run(); });
    for (auto& thread : threads) thread.join();
    receiver.join();

    std::vector<int> expected(per_sender);
    for (int i = 0; i < per_sender; ++i) expected[i] = i;
    // Each sender's values must come back as 0 to 499 in order; how the senders interleave is left
    // open.
    for (const auto& got : received.get()) EXPECT_EQ(got, expected);
}

TEST(BoundedQueue, CancelledPopLosesNothing) {
    auto [tx, rx] = make_bounded_queue<int>(2);
    auto outcome = run([](QueueSender<int> tx, QueueReceiver<int> rx) -> asio::awaitable<std::vector<int>> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
        // The || operator cancels the side that loses, here the pop. It must not stay behind in
        // the queue and swallow the 7 pushed next.
        auto first = co_await (rx.async_pop() || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(first.index(), 1u) << "nothing was queued, the timer must win";
        tx.try_push(7);
        // The timer has already expired, so both sides can finish at once; the pop stands first
        // and its value is queued before the race begins.
        auto second = co_await (rx.async_pop() || timer.async_wait(asio::use_awaitable));
        std::vector<int> got;
        // Index 0 says that the pop finished first; its optional would still be empty if the queue
        // had closed instead.
        if (second.index() == 0 && std::get<0>(second)) got.push_back(*std::get<0>(second));
        co_return got;
    }(std::move(tx), std::move(rx)));
    EXPECT_EQ(outcome, (std::vector<int>{7}));
}

TEST(BoundedQueue, CancelledPushLeavesTheQueueAsItWas) {
    auto [tx, rx] = make_bounded_queue<int>(1);
    ASSERT_EQ(tx.try_push(1), PushResult::pushed);
    // The coroutine gets a copy of the sender, so `tx` stays usable for the push after the race.
    run([](QueueSender<int> tx) -> asio::awaitable<int> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
        // The queue holds 1 and nobody takes it, so the push of 2 can only wait until the timer
        // cancels it.
        auto raced = co_await (tx.async_push(2) || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(raced.index(), 1u);
        co_return 0;
    }(tx));
    EXPECT_EQ(drain(rx), (std::vector<int>{1}));
    EXPECT_EQ(tx.try_push(3), PushResult::pushed) << "the cancelled push must not hold the freed place";
    EXPECT_EQ(drain(rx), (std::vector<int>{3}));
}

// How a receiver of two queues waits for either.
enum class Waiting { race, doorbell };

// What a receiver takes from `control` before `bulk` until both are closed,
// waiting for either as `waiting` says.
asio::awaitable<std::vector<int>> serve_in_priority(QueueReceiver<int> control, QueueReceiver<int> bulk,
                                                    Waiting waiting) {
    auto changed = std::make_shared<Doorbell>();
    // Both queues ring one bell, and they are tied to it before the first look at them. A change
    // that falls between a look and the wait then leaves a ring behind and is not missed.
    if (waiting == Waiting::doorbell) {
        control.ring_on_change(changed);
        bulk.ring_on_change(changed);
    }
    std::vector<int> order;
    // A queue counts as closed only when it is drained too, so no value is left behind when the
    // loop ends.
    while (!(control.closed() && bulk.closed())) {
        // Each turn takes a single value and starts again with `control`, so a control value that
        // is ready waits for at most one bulk value.
        if (auto value = control.try_pop()) {
            order.push_back(*value);
        } else if (auto value = bulk.try_pop()) {
            order.push_back(*value);
        } else if (waiting == Waiting::doorbell) {
            // A ring tells neither which queue changed nor whether a value came, so the loop looks
            // at both again.
            co_await changed->async_wait();
        } else {
            // Racing two pops could take a value from each queue; these waits take none, so
            // cancelling the loser costs nothing.
            co_await (control.async_wait() || bulk.async_wait());
        }
    }
    co_return order;
}

// The shape a strict-priority pair takes: wait for either queue without
// taking, then serve the control queue before the bulk one.
TEST(BoundedQueue, WaitingOnTwoQueuesTakesNothingSoPriorityLosesNothing) {
    auto [control_tx, control_rx] = make_bounded_queue<int>(4);
    auto [bulk_tx, bulk_rx] = make_bounded_queue<int>(1);
    ASSERT_EQ(bulk_tx.try_push(100), PushResult::pushed);
    ASSERT_EQ(control_tx.try_push(1), PushResult::pushed);
    ASSERT_EQ(control_tx.try_push(2), PushResult::pushed);

    asio::io_context io;
    auto served = asio::co_spawn(
        io, serve_in_priority(std::move(control_rx), std::move(bulk_rx), Waiting::race), asio::use_future);
    // Later values arrive one queue at a time while the receiver waits on both.
    asio::co_spawn(
        io,
        [](QueueSender<int> control, QueueSender<int> bulk) -> asio::awaitable<void> {
            co_await pause(2ms);
            co_await bulk.async_push(101);
            co_await pause(2ms);
            control.try_push(3);
            co_await pause(2ms);
            co_await bulk.async_push(102);
        }(std::move(control_tx), std::move(bulk_tx)),
        asio::detached);
    io.run();
    // 100 was queued before 1 and 2 but is served after them. The later values come in order of
    // arrival, since each finds both queues empty.
    EXPECT_EQ(served.get(), (std::vector<int>{1, 2, 100, 101, 3, 102}));
}

TEST(BoundedQueue, ADoorbellWatchesTwoQueuesWithOneWaitUntilBothClose) {
    auto [control_tx, control_rx] = make_bounded_queue<int>(4);
    auto [bulk_tx, bulk_rx] = make_bounded_queue<int>(1);
    ASSERT_EQ(control_tx.try_push(1), PushResult::pushed);

    asio::io_context io;
    auto served =
        asio::co_spawn(io, serve_in_priority(std::move(control_rx), std::move(bulk_rx), Waiting::doorbell),
                       asio::use_future);
    // Values and the closing of each queue arrive while the receiver waits.
    asio::co_spawn(
        io,
        [](QueueSender<int> control, QueueSender<int> bulk) -> asio::awaitable<void> {
            co_await pause(2ms);
            co_await bulk.async_push(100);
            co_await pause(2ms);
            control.try_push(2);
            co_await pause(2ms);
            // Closes one queue while the other is open: the receiver wakes, finds nothing and has
            // to wait again instead of ending.
            control.reset();
            co_await pause(2ms);
            co_await bulk.async_push(101);
            co_await pause(2ms);
            // Nothing follows this close, so its ring alone can wake the receiver for the last
            // time and let it finish.
            bulk.reset();
        }(std::move(control_tx), std::move(bulk_tx)),
        asio::detached);
    io.run();
    EXPECT_EQ(served.get(), (std::vector<int>{1, 100, 2, 101}));
}

TEST(Doorbell, KeepsARingForTheNextWaitButDoesNotCountThem) {
    // Two rings with nobody waiting leave one behind: the first wait uses it up, and the second
    // needs the third ring.
    Doorbell bell;
    bell.ring();
    bell.ring();
    asio::io_context io;
    int woken = 0;
    auto wait_twice = [](Doorbell& bell, int& woken) -> asio::awaitable<void> {
        for (int i = 0; i < 2; ++i) {
            co_await bell.async_wait();
            ++woken;
        }
    };
    asio::co_spawn(io, wait_twice(bell, woken), asio::detached);
    // Runs everything that is ready; the second wait stays pending.
    io.poll();
    EXPECT_EQ(woken, 1) << "both rings went to the first wait";
    bell.ring();
    io.run();
    EXPECT_EQ(woken, 2);
}

TEST(BoundedQueue, RoomWaitEndsWhenAPlaceFreesOrTheReceiverGoesAndQueuesNothing) {
    auto [tx, rx] = make_bounded_queue<int>(1);
    auto outcome = run([](QueueSender<int> tx, QueueReceiver<int> rx) -> asio::awaitable<std::vector<int>> {
        // Room now: the wait completes at once and takes no place.
        co_await tx.async_wait_room();
        // Would report a full queue if the wait before it had taken the only place.
        EXPECT_EQ(tx.try_push(1), PushResult::pushed);

        // Full: the wait loses to a timer and leaves the queue as it was.
        asio::steady_timer timer(co_await asio::this_coro::executor, 5ms);
        auto full = co_await (tx.async_wait_room() || timer.async_wait(asio::use_awaitable));
        EXPECT_EQ(full.index(), 1u);

        // Taking the value frees the place and wakes the waiting sender.
        auto taker = [](QueueReceiver<int>& rx) -> asio::awaitable<std::optional<int>> {
            // Lets the wait for room begin on a full queue before the value is taken.
            co_await pause(5ms);
            co_return rx.try_pop();
        };
        // Calling the coroutine runs none of it yet; the && below starts it together with the wait
        // for room.
        auto taking = taker(rx);
        // The wait has no result of its own, so `woken` is the optional from try_pop(), here 1.
        // Had nothing been taken, the outcome would begin with 0.
        auto woken = co_await (tx.async_wait_room() && std::move(taking));
        std::vector<int> got{woken.value_or(0)};
        EXPECT_EQ(tx.try_push(2), PushResult::pushed);
        while (auto value = rx.try_pop()) got.push_back(*value);
        co_return got;
    }(std::move(tx), std::move(rx)));
    EXPECT_EQ(outcome, (std::vector<int>{1, 2}));

    // A sender waiting on a full queue is released when the receiver goes.
    auto [full_tx, full_rx] = make_bounded_queue<int>(1);
    ASSERT_EQ(full_tx.try_push(1), PushResult::pushed);
    asio::io_context io;
    auto released = asio::co_spawn(io, full_tx.async_wait_room(asio::use_awaitable), asio::use_future);
    io.poll();  // the wait has begun
    EXPECT_EQ(released.wait_for(0ms), std::future_status::timeout);
    { auto gone = std::move(full_rx); }
    io.restart();
    io.run();
    released.get();
    // The wait ends without saying why, so a sender learns only from its next push whether there
    // is room or the receiver has gone.
    EXPECT_EQ(full_tx.try_push(2), PushResult::closed);
}

}  // namespace
}  // namespace ov::client
