#include "client/files/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace ov::client::files {
namespace {

// Names that keep appearing under our hands end the attempt rather than loop.
constexpr int max_attempts = 64;

}  // namespace

Result<std::string, std::error_code> rename_no_replace(int folder_fd, const std::string& from,
                                                       const std::function<std::string()>& pick) {
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::string name = pick();
        if (::renameat2(folder_fd, from.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno != EEXIST) return std::error_code(errno, std::generic_category());
    }
    return std::make_error_code(std::errc::file_exists);
}

}  // namespace ov::client::files
