#pragma once

namespace ov::client {

// Gives back to the system what the C allocator holds free, a moment after
// the call. The allocator keeps freed blocks for reuse in each of its arenas
// (see `keep_freed_blocks_for_reuse`); once a burst is over (a session, a
// flood of connections) nothing would ever give that memory back. Calls
// within the moment give one return. Starts the engine runtime if needed.
void return_freed_memory_soon();

}  // namespace ov::client
