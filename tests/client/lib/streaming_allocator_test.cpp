#include "client/lib/streaming_allocator.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "client/lib/runtime.hpp"

namespace ov::client {
namespace {

// The memory of this process the kernel holds in transparent huge pages, in kB.
std::size_t huge_page_kib() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string field;
    std::size_t kib = 0;
    while (rollup >> field) {
        if (field == "AnonHugePages:") {
            rollup >> kib;
            return kib;
        }
        rollup.ignore(1 << 10, '\n');
    }
    ADD_FAILURE() << "no huge page count in /proc/self/smaps_rollup";
    return 0;
}

struct Free {
    void operator()(void* block) const { std::free(block); }
};

// A library's large block marked for huge pages, as libx264 makes its
// pictures: aligned to 2 MiB, in the engine's heap. Were huge pages let in,
// its range would be filled with them now and again after it is returned.
TEST(StreamingAllocator, BlocksMarkedForHugePagesGetNone) {
    (void)Runtime::get();  // the engine, as a program that uses it has it loaded
    constexpr std::size_t huge_page = 2 << 20;
    constexpr std::size_t size = 8 * huge_page;
    const std::unique_ptr<void, Free> block(memalign(huge_page, size));
    ASSERT_TRUE(block);
    // A kernel built without huge pages refuses the mark, and has none to give.
    (void)madvise(block.get(), size, MADV_HUGEPAGE);
    std::memset(block.get(), 1, size);
    EXPECT_EQ(huge_page_kib(), 0u);
}

}  // namespace
}  // namespace ov::client
