#pragma once

namespace ov::bindings {

// Makes sure, once per process, that the engine implements the interface the
// bindings were built against (contract version, then every checksum), and
// registers the two callback tables once it does. Any mismatch stops the
// program at the first engine call, before any engine object exists.
void ensureCoreInitialized();

}  // namespace ov::bindings
