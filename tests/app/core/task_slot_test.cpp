/*
 * Checks how TaskSlot runs one coroutine at a time and cancels it through the CancelToken it hands
 * over. Tasks sleep on a VirtualClock, so time passes only when a test advances it, or wait for a
 * signal the test emits itself. Cancelling, replacing the task and destroying the slot must each
 * end a sleep with false. The tests deliver posted events after cancelling, before they look at
 * the outcome.
 */
#include "app/core/task_slot.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>

#include <optional>
#include <vector>

#include "app/core/sleep.hpp"
#include "app/core/virtual_clock.hpp"
#include "tests/app/core/qt_app.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

// A signal without any tie to a token: a task waiting for it goes on only when the test emits it,
// even after being cancelled.
class Event : public QObject {
    Q_OBJECT
signals:
    void happened();
};

class TaskSlotTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the slot goes first, while the clock and the
    // application its task may use still exist.
    QtApp app;
    VirtualClock clock;
    TaskSlot slot;
};

TEST_F(TaskSlotTest, ASleepEndsWhenItsTimeHasPassed) {
    // Empty until the sleep returns, which tells a task still waiting from one whose sleep gave
    // false.
    std::optional<bool> slept;
    slot.start([&](CancelToken token) -> QCoro::Task<> { slept = co_await sleepFor(clock, 15s, token); });
    clock.advance(14999ms);
    EXPECT_FALSE(slept);
    clock.advance(1ms);
    EXPECT_EQ(slept, true);
}

TEST_F(TaskSlotTest, ACancelledSleepEndsQuietly) {
    std::optional<bool> slept;
    slot.start([&](CancelToken token) -> QCoro::Task<> { slept = co_await sleepFor(clock, 15s, token); });
    slot.cancel();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(slept, false);
    EXPECT_EQ(clock.activeTimers(), 0u);
    // Goes well past the 15 s deadline, to show that the cancelled sleep does not finish a second
    // time.
    clock.advance(1min);
    EXPECT_EQ(slept, false);
}

TEST_F(TaskSlotTest, AReplacedTaskNeverGoesOn) {
    std::vector<std::string> steps;
    const auto retry = [&](std::string name, std::chrono::milliseconds delay) {
        // The name and delay are copied because they are parameters of the outer lambda, gone once
        // it returns, while the task is still asleep.
        slot.start([&steps, name, delay, this](CancelToken token) -> QCoro::Task<> {
            if (!co_await sleepFor(clock, delay, token)) co_return;
            steps.push_back(name);
        });
    };
    retry("first", 10s);
    clock.advance(5s);
    // The first sleep was due at 10 s and is replaced at 5 s; the second is due at 15 s. Advancing
    // an hour passes both deadlines, so a surviving first task would show up in the steps.
    retry("second", 10s);
    QCoreApplication::sendPostedEvents();
    clock.advance(1h);
    EXPECT_EQ(steps, std::vector<std::string>{"second"});
}

TEST_F(TaskSlotTest, AReplacedTaskSeesItsTokenCancelledAfterAnyAwait) {
    Event event;
    std::optional<bool> cancelledAfterAwait;
    slot.start([&](CancelToken token) -> QCoro::Task<> {
        // This await knows nothing of the token, so the task does resume after its replacement. It
        // has to ask the token itself before doing more.
        co_await qCoro(&event, &Event::happened);
        cancelledAfterAwait = token.isCancelled();
    });
    // An empty task is enough: starting it is what cancels the one before.
    slot.start([](CancelToken) -> QCoro::Task<> { co_return; });
    emit event.happened();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(cancelledAfterAwait, true);
}

TEST_F(TaskSlotTest, DestroyingTheSlotCancelsItsTask) {
    std::optional<bool> slept;
    {
        TaskSlot owner;
        owner.start(
            [&](CancelToken token) -> QCoro::Task<> { slept = co_await sleepFor(clock, 15s, token); });
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(slept, false);
}

TEST_F(TaskSlotTest, BackOffSleepsFollowEachOtherOnTheClock) {
    std::vector<std::chrono::milliseconds> attempts;
    slot.start([&](CancelToken token) -> QCoro::Task<> {
        // The delays are 3, 6 and 12 s; the next, 24 s, ends the loop. Added up, the wake-ups fall
        // at 3, 9 and 21 s, all within the single advance below.
        for (auto delay = 3000ms; delay <= 12000ms; delay *= 2) {
            if (!co_await sleepFor(clock, delay, token)) co_return;
            attempts.push_back(clock.now());
        }
    });
    clock.advance(21s);
    EXPECT_EQ(attempts, (std::vector<std::chrono::milliseconds>{3s, 9s, 21s}));
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST_F(TaskSlotTest, AnAlreadyCancelledTokenDoesNotSleep) {
    Event event;
    std::vector<bool> results;
    slot.start([&](CancelToken token) -> QCoro::Task<> {
        co_await qCoro(&event, &Event::happened);
        results.push_back(co_await sleepFor(clock, 1s, token));
    });
    // Cancels while the task waits for the signal, so the sleep is only reached with a token that
    // is already cancelled. It must return false without leaving a timer behind.
    slot.cancel();
    emit event.happened();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(clock.activeTimers(), 0u);
}

}  // namespace
}  // namespace ov::app

#include "task_slot_test.moc"
