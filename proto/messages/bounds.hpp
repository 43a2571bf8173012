#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

// Bounds on the fields of a peer's message that our own peers never reach,
// checked as the message is decoded, before anything of it is kept. A field
// is bounded by its name, whatever message it is part of: one rule per kind
// of field, in both directions.
namespace ov::proto {

// A path in the shared folder, in bytes (as long as a path the system opens).
inline constexpr std::size_t max_path_bytes = 4096;
// A name (of a file, a folder or a display), in bytes: 255 characters of any script.
inline constexpr std::size_t max_name_bytes = 1024;
// The displays of one list.
inline constexpr std::size_t max_displays = 64;

namespace wire {

inline constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

// The most a field called `name` may hold: bytes of a text, elements of a list.
constexpr std::size_t field_bound(std::string_view name) {
    if (name == "path") return max_path_bytes;
    if (name == "name") return max_name_bytes;
    if (name == "displays") return max_displays;
    return unbounded;
}

}  // namespace wire
}  // namespace ov::proto
