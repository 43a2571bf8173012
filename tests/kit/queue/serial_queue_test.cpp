#include "kit/queue/serial_queue.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kit/queue/timer_schedule.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;

std::string currentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(SerialQueue, RunsClosuresInOrderOnItsNamedThread) {
    SerialQueue queue("orvane.synthetic");
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<int>> seen(kProducers);
    std::set<std::string> names;
    std::atomic<int> concurrent = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                queue.async([&, p, i] {
                    if (concurrent.fetch_add(1) != 0) overlapped = true;
                    seen[p].push_back(i);
                    names.insert(currentThreadName());
                    concurrent.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : producers) t.join();
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_FALSE(overlapped);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[p][i], i);
    }
    // Linux keeps 15 bytes of a thread name.
    EXPECT_EQ(names, std::set<std::string>{"orvane.syntheti"});
    EXPECT_EQ(queue.label(), "orvane.synthetic");
}

TEST(SerialQueue, SyncRunsAfterEverythingQueuedBefore) {
    SerialQueue queue("orvane.receive");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    bool onQueue = false;
    EXPECT_TRUE(queue.sync([&] {
        order.push_back(100);
        onQueue = queue.isCurrent();
    }));
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, StopWaitsForTheRunningClosureAndDiscardsTheRest) {
    auto queue = std::make_unique<SerialQueue>("orvane.decode");
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> finished = false;
    queue->async([&, go = release.get_future().share()] {
        started.set_value();
        go.wait();
        finished = true;
    });
    auto pending = std::make_shared<int>(0);
    std::weak_ptr<int> watchPending = pending;
    std::atomic<bool> laterRan = false;
    queue->async([&laterRan, pending = std::move(pending)] { laterRan = true; });
    started.get_future().wait();

    auto stopped = std::async(std::launch::async, [&] {
        queue->stop();
        return finished.load();
    });
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(stopped.get());  // the running closure had finished when stop returned
    EXPECT_FALSE(laterRan);
    EXPECT_TRUE(watchPending.expired());  // discarded closures are released

    queue->async([&] { laterRan = true; });
    EXPECT_FALSE(queue->sync([&] { laterRan = true; }));
    queue->stop();  // again: nothing left to wait for
    EXPECT_FALSE(laterRan);
}

TEST(SerialQueue, CanBeDroppedByItsOwnClosure) {
    auto queue = std::make_shared<SerialQueue>("orvane.audio");
    std::promise<void> ran;
    SerialQueue* raw = queue.get();
    raw->async([&ran, owner = std::move(queue)]() mutable {
        owner.reset();
        ran.set_value();
    });
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TimerSchedule, StaysOnTheGridAndSkipsMissedDeadlines) {
    struct Case {
        std::chrono::nanoseconds sinceFirst;
        std::uint64_t current;
        std::uint64_t next;
    };
    constexpr auto interval = 10ms;
    const Case cases[] = {
        {0ms, 0, 1},   // on time
        {9ms, 0, 1},   // late by less than an interval
        {35ms, 0, 4},  // three deadlines passed: one run stands for them
        {30ms, 3, 4},  // exactly on a later deadline
        {12ms, 5, 6},  // a run never moves the grid backwards
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextTimerTick(c.sinceFirst, interval, c.current), c.next) << c.sinceFirst.count();
    }
}

TEST(SerialQueue, TimerAt30HzKeepsToItsGridWhateverItsRunsCost) {
    SerialQueue queue("orvane.capture");
    constexpr auto interval = std::chrono::nanoseconds(1'000'000'000 / 30);
    constexpr auto runCost = 10ms;  // a capture's work: it must not push later deadlines back
    constexpr int kTicks = 150;
    std::vector<SerialQueue::Clock::time_point> fired;
    fired.reserve(kTicks);
    std::promise<void> done;
    const auto first = SerialQueue::Clock::now() + 5ms;
    QueueTimer timer = queue.scheduleRepeating(first, interval, [&] {
        if (fired.size() == kTicks) return;
        fired.push_back(SerialQueue::Clock::now());
        std::this_thread::sleep_for(runCost);
        if (fired.size() == kTicks) done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
    timer.cancel();
    // A run more than a tick late comes from the machine stalling the thread
    // (a loaded machine may do so at any time) or from a timer that counts
    // its next deadline from when a run ended: that one falls a run's cost
    // behind each tick, a whole tick every few runs. After a stall the timer
    // skips what it missed and is back on its grid, so later runs are
    // measured against the grid and a catch-up burst shows as a run too early.
    std::int64_t skipped = 0;
    int lateRuns = 0;
    for (int i = 0; i < kTicks; ++i) {
        const auto deadline = first + interval * (i + skipped);
        ASSERT_GE(fired[i], deadline) << "tick " << i << " ran early";
        const auto late = fired[i] - deadline;
        if (late >= interval) {
            ++lateRuns;
            skipped += late / interval;
        }
    }
    EXPECT_LE(lateRuns, kTicks / 10) << skipped << " ticks skipped";
}

TEST(SerialQueue, CancelledTimerNeverRunsAgain) {
    SerialQueue queue("orvane.inject");
    std::atomic<int> cancelledRuns = 0;
    QueueTimer cancelled = queue.scheduleRepeating(SerialQueue::Clock::now(), 1ms, [&] { ++cancelledRuns; });
    while (cancelledRuns < 3) std::this_thread::yield();
    // Cancelled on the queue itself, so no run of it can be in progress.
    ASSERT_TRUE(queue.sync([&] { cancelled.cancel(); }));
    const int runsAtCancel = cancelledRuns;

    std::atomic<int> witnessRuns = 0;
    std::promise<void> witnessed;
    QueueTimer witness = queue.scheduleRepeating(SerialQueue::Clock::now(), 1ms, [&] {
        if (++witnessRuns == 10) witnessed.set_value();
    });
    ASSERT_EQ(witnessed.get_future().wait_for(10s), std::future_status::ready);
    witness.cancel();
    EXPECT_EQ(cancelledRuns, runsAtCancel);
}

TEST(SerialQueue, DroppingATimerCancelsIt) {
    SerialQueue queue("orvane.capture");
    std::promise<void> busy;
    std::promise<void> release;
    queue.async([&busy, go = release.get_future().share()] {
        busy.set_value();
        go.wait();
    });
    // The queue looks at due timers before queued closures: the timer below
    // may only be made once the closure holds the queue.
    busy.get_future().wait();
    std::atomic<int> runs = 0;
    {
        // Due at once, but the queue is busy until after the timer is dropped.
        QueueTimer timer = queue.scheduleRepeating(SerialQueue::Clock::now(), 1ms, [&] { ++runs; });
        EXPECT_TRUE(timer);
    }
    release.set_value();
    // A due timer would run before this closure.
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace ov::kit
