/*
 * Runs the clock's timers against real time in a Qt event loop. Each test creates a timer from the
 * clock, starts it and lets a local loop run until it fires, with a 10 s limit so that a timer
 * that stays silent fails the test instead of hanging it.
 */
#include "app/core/boot_clock.hpp"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "tests/app/core/qt_app.hpp"

namespace ov::app {
namespace {

using namespace std::chrono_literals;

class BootClockTest : public ::testing::Test {
protected:
    // Runs the event loop until `timer` fires, for at most 10 s.
    bool waitForTimeout(ClockTimer& timer) {
        QEventLoop loop;
        bool fired = false;
        // With `loop` as context the connection ends when this call returns, so a later timeout
        // can't write to the locals captured here.
        QObject::connect(&timer, &ClockTimer::timeout, &loop, [&] {
            fired = true;
            loop.quit();
        });
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
        return fired;
    }

    // Declared before `clock`, so the application exists for as long as the clock does.
    QtApp app;
    BootClock clock;
};

TEST_F(BootClockTest, ATimerFiresOnceItsDelayHasPassed) {
    auto timer = clock.createTimer();
    const auto started = clock.now();
    timer->start(30ms);
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(waitForTimeout(*timer));
    EXPECT_GE(clock.now() - started, 30ms);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(BootClockTest, RestartingReplacesALongCountdown) {
    auto timer = clock.createTimer();
    int fired = 0;
    // Connected before both starts, so a timeout from the replaced countdown would be counted too.
    QObject::connect(timer.get(), &ClockTimer::timeout, [&] { ++fired; });
    timer->start(1h);
    timer->start(0ms);
    ASSERT_TRUE(waitForTimeout(*timer));
    EXPECT_EQ(fired, 1);
}

TEST_F(BootClockTest, ADelayTooLongForTheClockWaitsRatherThanFiringAtOnce) {
    // Either delay overflows 64 bits once turned into nanoseconds: 10^13 ms is 10^19 ns, above the
    // limit of about 9.22 * 10^18.
    for (const std::chrono::milliseconds delay :
         {std::chrono::milliseconds(10'000'000'000'000), std::chrono::milliseconds::max()}) {
        SCOPED_TRACE(delay.count());
        auto distant = clock.createTimer();
        bool distantFired = false;
        QObject::connect(distant.get(), &ClockTimer::timeout, [&] { distantFired = true; });
        distant->start(delay);
        auto near = clock.createTimer();
        near->start(50ms);
        ASSERT_TRUE(waitForTimeout(*near));
        EXPECT_FALSE(distantFired);
        EXPECT_TRUE(distant->isActive());
    }
}

TEST_F(BootClockTest, ATimerMayBeDestroyedByItsOwnTimeout) {
    auto timer = clock.createTimer();
    ClockTimer* raw = timer.get();
    QEventLoop loop;
    QObject::connect(raw, &ClockTimer::timeout, &loop, [&] {
        timer.reset();
        loop.quit();
    });
    raw->start(1ms);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(timer, nullptr);
    // The local loop has ended, so deletions the timer may have deferred are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace ov::app
