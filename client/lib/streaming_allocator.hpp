#pragma once

namespace ov::client {

// Sets the C allocator up for the engine's traffic: video frames, file chunks
// and their sealed copies are blocks of 64 KiB to a few MiB, allocated and
// freed hundreds of times a second. By default glibc maps every block over
// 128 KiB afresh and gives freed memory straight back to the system, so each
// buffer of each frame pays page faults on first touch. Blocks up to 32 MiB
// (above the 16 MiB frame limit) then come from the heap, and up to 64 MiB of
// freed memory stays there for the next ones, in one arena shared by every
// thread, so that `return_freed_memory_soon` can give it all back once a
// burst is over. No memory of the process comes in transparent huge pages,
// which would fill the returned ranges again. Process-wide; called once, as
// the engine runtime's code is loaded, before the process has a second thread.
void keep_freed_blocks_for_reuse();

}  // namespace ov::client
