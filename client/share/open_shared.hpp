#pragma once

#include <string>

#include "client/share/paths.hpp"
#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

namespace ov::client::share {

// Opens `relative` beneath the shared root `root_fd` as `open_beneath` does,
// and refuses what it leads to when that lies under a hidden name below the
// root (Outside): links are judged by where they lead, whatever their own
// names. Where the open file lies is read back from the kernel, so nothing
// can change between the check and the open. `flags` are open(2) flags.
Result<UniqueFd, PathError> open_shared(int root_fd, const std::string& relative, int flags);

}  // namespace ov::client::share
