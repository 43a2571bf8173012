#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "proto/base/result.hpp"

namespace ov::client::files {

// Renames `from` inside the folder to the name that `pick` gives, never
// replacing an existing entry: when the picked name was taken in the meantime,
// `pick` is asked again. Only the file open as `written_fd` is renamed: when
// `from` no longer names that very file (it was removed or another was put in
// its place), nothing is renamed and the error is "no such file". Returns the
// name used.
Result<std::string, std::error_code> rename_no_replace(int folder_fd, const std::string& from, int written_fd,
                                                       const std::function<std::string()>& pick);

}  // namespace ov::client::files
