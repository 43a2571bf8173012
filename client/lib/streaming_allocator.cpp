#include "client/lib/streaming_allocator.hpp"

#include <malloc.h>

namespace ov::client {

void keep_freed_blocks_for_reuse() {
    constexpr int largest_heap_block = 32 << 20;  // glibc's ceiling for this setting on 64-bit systems
    constexpr int freed_bytes_kept = 64 << 20;
    // Another allocator (a sanitizer's, say) may ignore both: nothing depends on them but speed.
    mallopt(M_MMAP_THRESHOLD, largest_heap_block);
    mallopt(M_TRIM_THRESHOLD, freed_bytes_kept);
}

}  // namespace ov::client
