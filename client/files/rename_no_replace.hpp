#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "proto/base/result.hpp"

namespace ov::client::files {

// Renames `from` inside the folder to the name that `pick` gives, never
// replacing an existing entry: when the picked name was taken in the meantime,
// `pick` is asked again. Returns the name used.
Result<std::string, std::error_code> rename_no_replace(int folder_fd, const std::string& from,
                                                       const std::function<std::string()>& pick);

}  // namespace ov::client::files
