#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

// What a viewer can reach of the shared folder: paths relative to the shared
// root, "/" between components, never a hidden name and never outside.
namespace ov::client::share {

enum class PathError : std::uint8_t { Invalid, Missing, Outside, Unavailable };

// The text the viewer is shown for `error`.
std::string_view path_error_text(PathError error);

// A name that may be listed or named in a path: not empty, not beginning
// with ".", without "/", ":", "\" or U+0000.
bool is_allowed_name(std::string_view name);

// The components of `path` ("" has none), or Invalid when it is longer than
// `proto::max_path_bytes` or one of its components is not an allowed name.
Result<std::vector<std::string_view>, PathError> split_path(std::string_view path);

// A requested path opened beneath the shared root.
struct Resolved {
    UniqueFd root;         // the shared root, opened as a location (O_PATH)
    UniqueFd target;       // the target, opened as a location (O_PATH)
    std::string relative;  // the target's path below the root; "." for the root itself
};

// Opens the shared root (an absolute path to a folder, links followed) and the
// target beneath it, links followed only while they stay beneath the root.
Result<Resolved, PathError> resolve(std::string_view root, std::string_view path);

// The display name of the shared root: its last component with ill-formed
// UTF-8 replaced; the text itself when it has none ("/", or ending in "..").
std::string root_name(std::string_view root);

}  // namespace ov::client::share
