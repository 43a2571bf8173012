#include "client/lib/streaming_allocator.hpp"

#include <malloc.h>

namespace ov::client {

void keep_freed_blocks_for_reuse() {
    constexpr int largest_heap_block = 32 << 20;  // glibc's ceiling for this setting on 64-bit systems
    constexpr int freed_bytes_kept = 64 << 20;
    // Another allocator (a sanitizer's, say) may ignore both: nothing depends on them but speed.
    mallopt(M_MMAP_THRESHOLD, largest_heap_block);
    mallopt(M_TRIM_THRESHOLD, freed_bytes_kept);
    // One arena for every thread started from now on. Each further arena
    // would keep up to `freed_bytes_kept` at its top for good: only the main
    // arena's top goes back when freed memory is returned to the system.
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace ov::client
