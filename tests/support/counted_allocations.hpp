#pragma once

#include <atomic>
#include <cstddef>

// What this program's global operator new hands out, counted by the
// replacement allocation functions of counted_allocations.cpp: only a test
// program built with that file counts (each such program is its own
// executable, as the replacement is process-wide).
namespace ov::testing {

// The largest single request.
extern std::atomic<std::size_t> largest_allocation;
// The bytes requested in all.
extern std::atomic<std::size_t> allocated_bytes;
// The bytes held now, as the allocator sized the blocks.
extern std::atomic<std::size_t> held_bytes;
// The most `held_bytes` has been since a test last set it.
extern std::atomic<std::size_t> peak_held_bytes;

}  // namespace ov::testing
