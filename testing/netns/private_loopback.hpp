#pragma once

namespace ov::testing {

// Moves this process into new user and network namespaces where only the
// loopback link exists, and sets that link up: nothing the process sends can
// leave it. For benchmark programs; call it before any thread starts. Throws
// std::runtime_error when this machine refuses private namespaces.
void enter_private_loopback();

}  // namespace ov::testing
