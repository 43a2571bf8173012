#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

#include "proto/base/result.hpp"

namespace ov::client::files {

// Bytes the file system holding the open folder `folder_fd` still gives an
// ordinary (unprivileged) writer, or why that cannot be told.
using FreeSpace = std::function<Result<std::uint64_t, std::error_code>(int folder_fd)>;

// The free space as the file system reports it.
Result<std::uint64_t, std::error_code> disk_free_space(int folder_fd);

// What a received file must leave free on its disk, so that the other
// programs of the machine can still write once it is in.
inline constexpr std::uint64_t kept_free = std::uint64_t{64} << 20;

// Whether a file of `size` bytes fits in `free` bytes and leaves `kept_free`.
bool leaves_room(std::uint64_t size, std::uint64_t free);

// The free space a file of `size` bytes needs on its disk: the file and
// `kept_free` (at most the largest size there is).
std::uint64_t room_for(std::uint64_t size);

}  // namespace ov::client::files
