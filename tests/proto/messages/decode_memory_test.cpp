// Counts read from the wire never cause large allocations. This executable
// replaces the global allocation functions to record the largest request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "proto/messages/codec.hpp"

namespace {
std::atomic<std::size_t> largest_allocation{0};

void* allocate(std::size_t size) {
    std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace ov::proto {
namespace {

TEST(DecodeMemory, ForgedCountsEndInEndOfInputWithoutLargeAllocations) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // A count of 1,000,000 is the varint 0xC0 0x84 0x3D.
    const Case cases[] = {
        {"list of resolutions, 1,000,000 announced", {0x15, 0x00, 0xC0, 0x84, 0x3D, 0x01, 0x02, 0x03}},
        {"list of listing entries, 2^64-1 announced",
         {0x0D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"nested list of parameter sets, 1,000,000 announced",
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x84, 0x3D, 0x00, 0x00}},
        {"byte string of 1,000,000 bytes announced", {0x14, 0x00, 0xC0, 0x84, 0x3D, 0x01, 0x02, 0x03}},
        {"text of 1,000,000 bytes announced", {0x05, 0xC0, 0x84, 0x3D, 0x61, 0x62, 0x63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        largest_allocation = 0;
        const auto decoded = decode<HostToViewer>(c.bytes);
        const std::size_t largest = largest_allocation;
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().text(), "Hit the end of buffer, expected more data");
        EXPECT_LT(largest, 4096u);
    }
}

TEST(DecodeMemory, ACountThatFitsTheInputReservesAtMostOneMebibyteAhead) {
    // Displays with 300,000 entries announced and 300,000 bytes behind the count: each
    // entry needs at least 4 bytes, so decoding stops after 75,000 of them.
    Bytes bytes = {0x03, 0xE0, 0xA7, 0x12};
    bytes.resize(bytes.size() + 300'000, 0x00);
    largest_allocation = 0;
    const auto decoded = decode<HostToViewer>(bytes);
    ASSERT_FALSE(decoded.ok());
    // Growth follows the entries that did arrive (75,000 of them), never the announced count.
    EXPECT_LE(largest_allocation.load(), 2 * 75'000 * sizeof(DisplayInfo));
}

}  // namespace
}  // namespace ov::proto
