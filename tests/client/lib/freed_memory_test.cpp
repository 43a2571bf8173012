#include "client/lib/freed_memory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/lib/runtime.hpp"
#include "tests/support/resident_memory.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t freed_mib = 48;

std::size_t resident_mib_now() {
    return ov::testing::resident_bytes() / (1024 * 1024);
}

asio::awaitable<void> do_nothing() {
    co_return;
}

// A burst on an engine thread: 1 MiB buffers, as a session's frames are,
// all written and then all freed.
asio::awaitable<void> allocate_and_free_burst() {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < freed_mib; ++i) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(1024 * 1024));
        std::memset(blocks.back().get(), 1, 1024 * 1024);
    }
    co_return;
}

TEST(FreedMemory, ABurstsMemoryGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory resident in its quarantine";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's allocator replaces the one whose settings this checks";
#endif
    // The engine's allocator settings, and its threads' own costs paid.
    ASSERT_TRUE(Runtime::get().block_on(do_nothing()).ok());
    const std::size_t before = resident_mib_now();
    ASSERT_TRUE(Runtime::get().block_on(allocate_and_free_burst()).ok());
    // The allocator keeps what was freed for the next burst.
    ASSERT_GE(resident_mib_now(), before + freed_mib * 3 / 4);

    return_freed_memory_soon();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (resident_mib_now() > before + freed_mib / 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LE(resident_mib_now(), before + freed_mib / 4);
}

}  // namespace
}  // namespace ov::client
