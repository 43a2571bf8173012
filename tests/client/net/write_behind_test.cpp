/*
 * Drives WriteBehind with slow fake writes that log to a shared journal, then checks order and
 * error delivery from that log. Each test builds the writer inside a coroutine run to its end by
 * `block_on`, and reads the journal without its lock only after the coroutine has awaited
 * `wait()`, when no write is left to add to it.
 */
#include "client/net/write_behind.hpp"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/lib/runtime.hpp"

namespace ov::client {
namespace {

// What the writes did, in the order they did it.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    void note(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
};

// A write that takes a while, noting when it starts and ends.
asio::awaitable<Result<void>> slow_write(std::shared_ptr<Journal> journal, std::string name,
                                         std::optional<Error> failure = std::nullopt) {
    // Nothing is noted when `slow_write` is called, only once its awaitable is run, so "start"
    // marks when the writer really began it.
    journal->note("start " + name);
    // The pause leaves a write unfinished long enough for a caller that does not wait to note its
    // return before "end".
    asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(20));
    co_await pause.async_wait(asio::use_awaitable);
    journal->note("end " + name);
    // The failure comes after "end" is noted, so a failed write still leaves both of its events.
    if (failure) co_return *failure;
    co_return Result<void>();
}

struct Step {
    std::string name;
    bool behind;
};

TEST(WriteBehind, WritesRunOneAtATimeInTheOrderGivenBehindTheCallerOrNot) {
    const std::vector<Step> steps = {{"a", true}, {"b", true}, {"c", false}, {"d", true}};
    auto journal = std::make_shared<Journal>();
    // The captures live in the closure, not in the coroutine's frame, so `all` must outlive the
    // `block_on` that runs it.
    auto all = [journal, &steps]() -> asio::awaitable<bool> {
        WriteBehind writes(Runtime::get().executor());
        bool all_ok = true;
        for (const Step& step : steps) {
            auto writing = writes.write(slow_write(journal, step.name), step.behind);
            Result<void> written = co_await std::move(writing);
            all_ok = all_ok && written.ok();
            journal->note("returned " + step.name);
        }
        // The last step, d, is written behind its caller; without this wait "end d" could be
        // missing from the journal.
        Result<void> last = co_await writes.wait();
        co_return (all_ok && last.ok() && writes.idle());
    };
    Result<bool> ran = Runtime::get().block_on(all());
    ASSERT_TRUE(ran.ok());
    EXPECT_TRUE(*ran);

    const std::vector<std::string>& events = journal->events;
    // An event that is missing gets the index `events.size()`, which would satisfy a "less than"
    // check as its right side.
    auto at = [&events](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    // Three events a step, 12 for the four steps; the count must hold before the positions below
    // mean anything.
    ASSERT_EQ(events.size(), 3 * steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.name);
        EXPECT_LT(at("start " + step.name), at("end " + step.name));
        if (step.behind) {
            EXPECT_LT(at("returned " + step.name), at("end " + step.name))
                << "returned before its write ended";
        } else {
            EXPECT_LT(at("end " + step.name), at("returned " + step.name)) << "returned once its write ended";
        }
        if (i > 0) {
            EXPECT_LT(at("end " + steps[i - 1].name), at("start " + step.name)) << "one at a time, in order";
        }
    }
}

TEST(WriteBehind, AFailureGoesToTheNextWaiterAndStopsTheWriteAfterIt) {
    auto journal = std::make_shared<Journal>();
    auto failing = [journal]() -> asio::awaitable<std::vector<std::string>> {
        WriteBehind writes(Runtime::get().executor());
        std::vector<std::string> outcomes;
        auto first = writes.write(slow_write(journal, "a", Error("link down")), true);
        Result<void> none_before = co_await std::move(first);
        outcomes.push_back(none_before.ok() ? "ok" : "failed");
        // The error of "a" surfaces here, in the result of writing "b", though "b" itself would
        // have succeeded.
        auto second = writes.write(slow_write(journal, "b"), false);
        Result<void> previous = co_await std::move(second);
        outcomes.push_back(previous.ok() ? "ok" : previous.error().text());
        // The failure was already handed over once, so this wait reports success.
        Result<void> after = co_await writes.wait();
        outcomes.push_back(after.ok() ? "ok" : "failed");
        co_return outcomes;
    };
    Result<std::vector<std::string>> outcomes = Runtime::get().block_on(failing());
    ASSERT_TRUE(outcomes.ok());
    EXPECT_EQ(*outcomes, (std::vector<std::string>{"ok", "link down", "ok"}));
    EXPECT_EQ(journal->events, (std::vector<std::string>{"start a", "end a"})) << "b never started";
}

}  // namespace
}  // namespace ov::client
