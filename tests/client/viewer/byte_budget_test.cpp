/*
 * Checks how a ByteBudget makes requests wait for room and lets them go on once a hold is
 * destroyed. The fixture runs each take on the budget's strand and hands the hold back through a
 * future, so a future that is not ready is a request still waiting.
 */
#include "client/viewer/byte_budget.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "client/lib/runtime.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;

struct Budget {
    explicit Budget(std::size_t limit)
        : strand(asio::make_strand(Runtime::get().io())), budget(ByteBudget::make(strand, limit)) {}

    // Takes room on the reader's strand; the hold arrives through the future.
    std::future<ByteBudget::Hold> take(std::size_t bytes) {
        // Captures nothing: parameters are copied into the coroutine's frame, while captures would
        // die with this local closure as the take still waits.
        auto taking = [](std::shared_ptr<ByteBudget> budget,
                         std::size_t bytes) -> asio::awaitable<ByteBudget::Hold> {
            co_return co_await budget->take(bytes);
        };
        return asio::co_spawn(strand, taking(budget, bytes), asio::use_future);
    }

    // Declared before the budget, whose initializer uses it.
    asio::any_io_executor strand;
    std::shared_ptr<ByteBudget> budget;
};

TEST(ByteBudget, ARequestWaitsUntilHeldBytesAreGivenBackFromAnyThread) {
    Budget b(100);
    auto first = b.take(60).get();
    auto second = b.take(40).get();
    EXPECT_EQ(b.budget->held(), 100u);

    auto third = b.take(1);
    EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
    std::thread([hold = std::move(first)]() mutable { ByteBudget::Hold gone = std::move(hold); }).join();
    ASSERT_EQ(third.wait_for(5s), std::future_status::ready);
    auto taken = third.get();
    // 100 - 60 + 1: the second and third holds are still alive.
    EXPECT_EQ(b.budget->held(), 41u);
}

TEST(ByteBudget, AMessageLargerThanTheBudgetPassesAloneOnly) {
    Budget b(100);
    auto small = b.take(10).get();
    auto large = b.take(500);
    // 500 never fits in 100, so it waits until nothing is held.
    EXPECT_EQ(large.wait_for(100ms), std::future_status::timeout);
    { ByteBudget::Hold gone = std::move(small); }
    ASSERT_EQ(large.wait_for(5s), std::future_status::ready);
    auto held = large.get();
    EXPECT_EQ(b.budget->held(), 500u);
    { ByteBudget::Hold gone = std::move(held); }
    EXPECT_EQ(b.budget->held(), 0u);
}

}  // namespace
}  // namespace ov::client::viewer
