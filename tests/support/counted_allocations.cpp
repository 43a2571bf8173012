/*
 * Replaces the program's global operator new and delete to count memory. The forms of new lead to
 * allocate() and those of delete to release(), which update four shared atomic counters around
 * malloc and free. Blocks are measured by their usable size, so both sides agree without storing a
 * size.
 */
#include "tests/support/counted_allocations.hpp"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace ov::testing {

// Constant-initialised, so allocations made before main() are counted too.
std::atomic<std::size_t> largest_allocation{0};
std::atomic<std::size_t> allocated_bytes{0};
std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_held_bytes{0};

namespace {

// A failed exchange reloads `seen`, so the loop ends once this or another thread has set a mark at
// least as high.
void raise_to(std::atomic<std::size_t>& mark, std::size_t value) {
    std::size_t seen = mark.load(std::memory_order_relaxed);
    while (value > seen && !mark.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size) {
    // Counted before malloc, so a request that fails is included.
    raise_to(largest_allocation, size);
    allocated_bytes += size;
    // malloc(0) may return null, which would look like a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    raise_to(peak_held_bytes, held_bytes += malloc_usable_size(p));
    return p;
}

void* allocate(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void release(void* p) {
    if (p == nullptr) return;
    // The size must be read before free() gives the block up.
    held_bytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace
}  // namespace ov::testing

void* operator new(std::size_t size) {
    return ov::testing::allocate(size);
}
void* operator new[](std::size_t size) {
    return ov::testing::allocate(size);
}
// The standard library asks for some memory without exceptions (temporary
// buffers) and gives it back through the ordinary forms below.
void* operator new(std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return ov::testing::allocate(size, nothrow);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return ov::testing::allocate(size, nothrow);
}
void operator delete(void* p) noexcept {
    ov::testing::release(p);
}
void operator delete[](void* p) noexcept {
    ov::testing::release(p);
}
// The size passed in is not needed; release() asks the allocator.
void operator delete(void* p, std::size_t) noexcept {
    ov::testing::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ov::testing::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    ov::testing::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    ov::testing::release(p);
}
