#pragma once

#include <cstddef>

namespace ov::client::files {

// The most files one batch holds, sent to a host or downloaded from one: what
// a person may pick or drop at once, and all that a receiving inbox takes.
inline constexpr std::size_t max_batch_files = 100;

}  // namespace ov::client::files
