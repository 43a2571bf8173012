/*
 * Checks how calls are handed from engine threads to the main thread. Posted calls wait in Qt's
 * event queue until the test runs `sendPostedEvents`, so it can look at the state before and after
 * delivery.
 */
#include "app/core/main_thread.hpp"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include "tests/app/core/qt_app.hpp"

namespace ov::app {
namespace {

class MainThreadTest : public ::testing::Test {
protected:
    QtApp app;
};

TEST_F(MainThreadTest, PostsFromForeignThreadsRunOnTheMainThreadInTheirOrder) {
    constexpr int kThreads = 3;
    constexpr int kPosts = 500;
    QThread* const mainThread = QThread::currentThread();
    // Needs no lock: the posted calls alone write to it, and they should all run on the main
    // thread.
    std::vector<std::vector<int>> seen(kThreads);
    int offMainThread = 0;

    std::vector<std::thread> engines;
    for (int t = 0; t < kThreads; ++t) {
        engines.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                postToMainThread([&, t, i] {
                    if (QThread::currentThread() != mainThread) ++offMainThread;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (std::thread& engine : engines) engine.join();
    // The main thread has handled no events yet, so an entry here could only come from a call run
    // inside the post itself.
    EXPECT_TRUE(seen[0].empty()) << "a post ran on the posting thread";
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(offMainThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kPosts));
        // With the size checked, sorted means 0 to 499 in order. How the threads' posts interleave
        // is left open.
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "thread " << t;
    }
}

TEST_F(MainThreadTest, APostIsDroppedWhenItsContextIsGone) {
    auto context = std::make_unique<QObject>();
    auto held = std::make_shared<int>(0);
    bool ran = false;
    postTo(context.get(), [&ran, held] { ran = true; });
    // Destroyed while the call is still queued, before any event is delivered.
    context.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1) << "the dropped call still holds what it captured";
}

}  // namespace
}  // namespace ov::app
