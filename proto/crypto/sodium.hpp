#pragma once

namespace ov::proto {

// Initialises libsodium once per process (it picks the vector
// implementations of its primitives and seeds its random generator). Safe to
// call from any thread, any number of times; every crypto entry point calls it.
void ensure_sodium();

}  // namespace ov::proto
