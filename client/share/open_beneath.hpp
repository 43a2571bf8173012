#pragma once

#include <string>

#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

namespace ov::client::share {

// Opens `relative` (components separated by "/") beneath the folder `folder_fd`
// in one step: symbolic links are followed only while they stay beneath that
// folder, absolute links and "magic" links are refused. `flags` are open(2)
// flags; close-on-exec is always added. The error is the errno value.
Result<UniqueFd, int> open_beneath(int folder_fd, const std::string& relative, int flags);

}  // namespace ov::client::share
