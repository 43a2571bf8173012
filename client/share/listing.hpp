#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/messages/types.hpp"

namespace ov::client::share {

// A listing never holds more entries than this, whatever the folder holds:
// as many as a viewer takes.
inline constexpr std::size_t max_listing_entries = proto::max_listing_entries;

// The folder at `path` below the shared `root`: its visible files and folders
// (links followed while they stay inside the root), folders first, then by
// the Unicode lower-case name as UTF-8 bytes, then by the name's bytes; at
// most `max_listing_entries`. On failure the text for the viewer.
Result<std::vector<proto::RemoteEntry>, std::string> list(std::string_view root, std::string_view path);

}  // namespace ov::client::share
