/*
 * Checks the manual clock that other tests use in place of real time. Timers are started with a
 * delay, and advance() fires those that fall due, in order of deadline, with now() reading each
 * timer's own deadline during its callback. Restarting, stopping and starting a timer from inside
 * a callback are covered too.
 */
#include "app/core/virtual_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ov::app {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClock, FiresDueTimersInDeadlineOrderAtTheirDeadlines) {
    VirtualClock clock;
    std::vector<std::pair<char, std::chrono::milliseconds>> fired;
    auto late = clock.createTimer();
    auto early = clock.createTimer();
    auto tie = clock.createTimer();
    QObject::connect(late.get(), &ClockTimer::timeout, [&] { fired.emplace_back('l', clock.now()); });
    QObject::connect(early.get(), &ClockTimer::timeout, [&] { fired.emplace_back('e', clock.now()); });
    QObject::connect(tie.get(), &ClockTimer::timeout, [&] { fired.emplace_back('t', clock.now()); });
    late->start(3s);
    early->start(1s);
    // Shares the 3 s deadline with a timer that was both created and started earlier, and is
    // expected to fire after it.
    tie->start(3s);

    clock.advance(999ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(5s);
    EXPECT_EQ(fired,
              (std::vector<std::pair<char, std::chrono::milliseconds>>{{'e', 1s}, {'l', 3s}, {'t', 3s}}));
    // The clock ends at the full distance advanced, 999 + 5000 ms, not at the last deadline.
    EXPECT_EQ(clock.now(), 5999ms);
    EXPECT_FALSE(late->isActive());
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST(VirtualClock, RestartingReplacesTheCountdownAndStopEndsIt) {
    VirtualClock clock;
    int fired = 0;
    auto timer = clock.createTimer();
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { ++fired; });
    timer->start(10s);
    clock.advance(6s);
    // Restarted at 6 s, the deadline moves from 10 s to 16 s. Nothing may fire at 12 s, and the
    // single timeout comes at 16 s.
    timer->start(10s);
    EXPECT_EQ(clock.activeTimers(), 1u);
    clock.advance(6s);
    EXPECT_EQ(fired, 0);
    clock.advance(4s);
    EXPECT_EQ(fired, 1);

    timer->start(1s);
    timer->stop();
    clock.advance(1h);
    EXPECT_EQ(fired, 1);
}

TEST(VirtualClock, ATimerStartedByATimeoutFiresWithinTheSameAdvance) {
    VirtualClock clock;
    std::vector<std::chrono::milliseconds> fired;
    auto timer = clock.createTimer();
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] {
        fired.push_back(clock.now());
        // Fires at 1 s, then starts again with 2 s and 4 s, giving 3 s and 7 s. The third timeout
        // starts nothing, which ends the chain before the advance reaches 10 s.
        if (fired.size() < 3) timer->start(int(fired.size()) * 2s);
    });
    timer->start(1s);
    clock.advance(10s);
    EXPECT_EQ(fired, (std::vector<std::chrono::milliseconds>{1s, 3s, 7s}));
}

}  // namespace
}  // namespace ov::app
