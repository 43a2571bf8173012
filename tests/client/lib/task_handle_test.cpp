#include "client/lib/task_handle.hpp"

#include <gtest/gtest.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>

#include "proto/base/log.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

constexpr int branches = 3;
using Started = std::counting_semaphore<branches>;

// Tells when the task's frame has let go of it.
struct FrameGone {
    std::promise<void> gone;
    std::future<void> when = gone.get_future();
};

struct FrameHold {
    std::shared_ptr<FrameGone> frame;
    ~FrameHold() { frame->gone.set_value(); }
};

// A watch that waits on a timer that never expires, again and again.
asio::awaitable<void> watch(std::shared_ptr<Started> started) {
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    started->release();
    for (;;) co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> fail(std::shared_ptr<Started> started, std::string why) {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    started->release();
    throw std::runtime_error(why);
}

// Races three branches, as the session's reader races its watches.
asio::awaitable<void> race(bool failing, std::shared_ptr<Started> started, std::shared_ptr<FrameGone> frame) {
    using namespace asio::experimental::awaitable_operators;
    const FrameHold hold{std::move(frame)};
    auto branch = [&] { return failing ? fail(started, "socket refused") : watch(started); };
    auto racing = branch() || branch() || branch();
    (void)co_await std::move(racing);
}

// Whether "engine task failed" is logged for the task within a moment of its
// frame going: the report follows at once on the task's own thread.
bool logs_failure_soon(const ov::log::Capture& log, std::string_view fragment) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (log.contains(ov::log::Level::error, "engine task failed", {"task=race", fragment})) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(TaskHandle, AnAbortedRaceEndsSilently) {
    ov::log::Capture log;
    auto started = std::make_shared<Started>(0);
    auto frame = std::make_shared<FrameGone>();
    TaskHandle task = TaskHandle::spawn("race", race(false, started, frame));
    for (int i = 0; i < branches; ++i) ASSERT_TRUE(started->try_acquire_for(10s));

    task.abort();
    ASSERT_EQ(frame->when.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(logs_failure_soon(log, ""));
}

TEST(TaskHandle, ARaceWhoseBranchesAllFailIsReportedWithABranchsFailure) {
    ov::log::Capture log;
    auto started = std::make_shared<Started>(0);
    auto frame = std::make_shared<FrameGone>();
    TaskHandle::spawn("race", race(true, started, frame));
    EXPECT_TRUE(logs_failure_soon(log, "error=\"socket refused\""));
    EXPECT_FALSE(log.contains(ov::log::Level::error, "engine task failed", {"multiple exceptions"}));
}

}  // namespace
}  // namespace ov::client
