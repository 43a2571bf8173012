#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

namespace ov::client::share {

// A regular file of the shared folder opened for a download.
struct OpenedFile {
    std::string name;  // the requested path after its last "/": a link's own name
    UniqueFd file;     // open for reading
    std::uint64_t size = 0;
};

// Opens the regular file at `path` below the shared `root` for reading,
// without ever blocking on a pipe or device; on failure the text for the viewer.
Result<OpenedFile, std::string> open_file(std::string_view root, std::string_view path);

}  // namespace ov::client::share
