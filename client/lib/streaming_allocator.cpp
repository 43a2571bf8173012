#include "client/lib/streaming_allocator.hpp"

#include <malloc.h>
#include <sys/prctl.h>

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
    // Libraries mark large blocks of their own for transparent huge pages
    // (libx264 its pictures), which come from the heap here too. Once such a
    // block is freed and returned, the kernel's background collapsing would
    // fill each 2 MiB of its range that the heap uses a page of again with a
    // whole huge page, with nothing running: memory that creeps back while
    // the program sits idle. None for this process; programs it starts
    // would inherit the setting, so what starts them lifts it meanwhile.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

}  // namespace ov::client
