#include "client/lib/runtime.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <thread>

namespace ov::client {
namespace {

std::string current_thread_name() {
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    return name.data();
}

int threads_named_in_one_listing(const std::string& wanted) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == wanted) ++count;
    }
    return count;
}

// A listing of /proc/self/task that a thread of the process leaves while it
// is read can skip a live thread after it (the kernel resumes the listing by
// position), never list one twice: the most seen over a few listings counts.
int threads_named(const std::string& wanted) {
    int most = 0;
    for (int listing = 0; listing < 5; ++listing) {
        most = std::max(most, threads_named_in_one_listing(wanted));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return most;
}

TEST(Runtime, TwoWorkersNamedOrvaneCoreRunTasksConcurrently) {
    Runtime& runtime = Runtime::get();
    // Both jobs must be inside the latch at once, which needs two workers.
    std::latch both_running(2);
    std::array<std::promise<std::pair<std::thread::id, std::string>>, 2> seen;
    for (auto& promise : seen) {
        asio::post(runtime.executor(), [&both_running, &promise] {
            both_running.arrive_and_wait();
            promise.set_value({std::this_thread::get_id(), current_thread_name()});
        });
    }
    const auto first = seen[0].get_future().get();
    const auto second = seen[1].get_future().get();
    EXPECT_NE(first.first, second.first);
    EXPECT_EQ(first.second, "orvane-core");
    EXPECT_EQ(second.second, "orvane-core");
    EXPECT_EQ(threads_named("orvane-core"), Runtime::worker_threads + Runtime::blocking_threads);
}

TEST(Runtime, ConcurrentFirstAccessBuildsOneRuntime) {
    std::latch start(4);
    std::array<Runtime*, 4> got{};
    std::array<std::thread, 4> callers;
    for (std::size_t i = 0; i < callers.size(); ++i) {
        callers[i] = std::thread([&start, &runtime = got[i]] {
            start.arrive_and_wait();
            runtime = &Runtime::get();
        });
    }
    for (auto& caller : callers) caller.join();
    const std::set<Runtime*> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_EQ(threads_named("orvane-core"), Runtime::worker_threads + Runtime::blocking_threads);
}

asio::awaitable<int> answer_after_a_timer() {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
    co_return 42;
}

TEST(Runtime, BlockOnReturnsTheTaskResultToAnApplicationThread) {
    auto result = Runtime::get().block_on(answer_after_a_timer());
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(*result, 42);
}

TEST(Runtime, BlockOnCarriesAnExceptionAsAnError) {
    auto failing = []() -> asio::awaitable<int> {
        throw std::runtime_error("socket refused");
        co_return 0;
    };
    auto result = Runtime::get().block_on(failing());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "engine task failed: socket refused");
}

TEST(Runtime, BlockOnIsRefusedOnARuntimeThread) {
    Runtime& runtime = Runtime::get();
    std::promise<bool> refused;
    asio::post(runtime.executor(), [&runtime, &refused] {
        auto nested = runtime.block_on(answer_after_a_timer());
        refused.set_value(!nested.ok() && nested.error().text() ==
                                              "cannot block on the engine runtime from one of its threads");
    });
    EXPECT_TRUE(refused.get_future().get());
}

TEST(Runtime, BlockOnForGivesTheResultOfATaskThatFinishesInTime) {
    auto result = Runtime::get().block_on_for(answer_after_a_timer(), std::chrono::seconds(5));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->error().text();
    EXPECT_EQ(**result, 42);
}

TEST(Runtime, BlockOnForReturnsAtTheLimitWhileTheTaskRunsOn) {
    Runtime& runtime = Runtime::get();
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    auto held = [](Runtime* rt, std::shared_future<void> go,
                   std::shared_ptr<std::promise<void>> done) -> asio::awaitable<int> {
        auto wait = [go] {
            go.wait();
            return 1;
        };
        const int got = co_await rt->run_blocking(std::move(wait));
        done->set_value();
        co_return got;
    };
    auto result = runtime.block_on_for(held(&runtime, release->get_future().share(), finished),
                                       std::chrono::milliseconds(20));
    EXPECT_FALSE(result.has_value());

    release->set_value();
    EXPECT_EQ(finished->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(Runtime, BlockOnForIsRefusedOnARuntimeThread) {
    Runtime& runtime = Runtime::get();
    std::promise<std::string> refusal;
    asio::post(runtime.executor(), [&runtime, &refusal] {
        auto nested = runtime.block_on_for(answer_after_a_timer(), std::chrono::seconds(5));
        refusal.set_value(nested && !nested->ok() ? nested->error().text() : "not refused");
    });
    EXPECT_EQ(refusal.get_future().get(), "cannot block on the engine runtime from one of its threads");
}

TEST(Runtime, BlockingWorkRunsOnThePoolAndResumesOnTheWorkers) {
    Runtime& runtime = Runtime::get();
    auto task = [](Runtime* rt) -> asio::awaitable<std::pair<std::string, bool>> {
        const auto worker = std::this_thread::get_id();
        auto name = co_await rt->run_blocking([worker] {
            return std::this_thread::get_id() != worker ? current_thread_name() : std::string("same thread");
        });
        co_return std::pair{name, Runtime::on_runtime_thread()};
    };
    auto result = runtime.block_on(task(&runtime));
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result->first, "orvane-core");
    EXPECT_TRUE(result->second);
}

// Under the thread sanitizer: a caller cancelled just as its blocking work
// starts hands the cancellation to that work in the work's own order of
// steps, never to another pool thread beside them. The sanitizer's report
// fails the test program.
TEST(Runtime, ACallerCancelledAsItsBlockingWorkStartsTellsTheWorkInItsOwnOrder) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only the thread sanitizer sees the order";
#endif
    Runtime& runtime = Runtime::get();
    auto work = [](Runtime* rt) -> asio::awaitable<int> {
        co_return co_await rt->run_blocking([] { return 1; });
    };
    constexpr int kRounds = 50;  // the pool's threads take the two steps in varying pairs
    for (int round = 0; round < kRounds; ++round) {
        // The caller and whoever cancels it share one order, as an engine task's do.
        const auto caller = asio::make_strand(runtime.executor());
        std::promise<void> ended;
        asio::post(caller, [&runtime, &work, &ended, caller] {
            auto cancel = std::make_shared<asio::cancellation_signal>();
            asio::co_spawn(
                caller, work(&runtime),
                asio::bind_cancellation_slot(
                    cancel->slot(), [&ended, cancel](std::exception_ptr, int) { ended.set_value(); }));
            cancel->emit(asio::cancellation_type::terminal);
        });
        ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << round;
    }
}

// Waits on a timer and reads an asio error message, over and over.
asio::awaitable<void> busy_until_exit(std::promise<void>& running) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    running.set_value();
    for (;;) {
        timer.expires_after(std::chrono::microseconds(10));
        asio::error_code waited;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, waited));
        const asio::error_code ended = asio::error::eof;
        if (ended.message().empty()) std::_Exit(3);
    }
}

// Engine work may be under way when the program exits; none of it may run
// while exit destroys what it uses, such as asio's error categories.
TEST(RuntimeDeathTest, EngineWorkStopsBeforeTheProcessTearsItselfDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing made before the test
    EXPECT_EXIT(
        {
            std::promise<void> running;
            Runtime::get().spawn("busy until exit", busy_until_exit(running));
            running.get_future().wait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Once the runtime has stopped nothing would run a task: waiting for one
// from a later exit handler or static destructor is refused, not a hang.
TEST(RuntimeDeathTest, BlockingOnItAfterItStoppedForExitIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the runtime is made, so it runs after the runtime stopped.
            std::atexit([] {
                const auto answer = Runtime::get().block_on([]() -> asio::awaitable<int> { co_return 7; }());
                std::_Exit(answer.ok() ? 3 : 0);
            });
            (void)Runtime::get();
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov::client
