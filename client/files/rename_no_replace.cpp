#include "client/files/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace ov::client::files {
namespace {

// Names that keep appearing under our hands end the attempt rather than loop.
constexpr int max_attempts = 64;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// True when `name` in the folder is the file open as `file_fd` (same device
// and inode; the file stays open, so its inode cannot be reused meanwhile).
Result<bool, std::error_code> names_open_file(int folder_fd, const std::string& name, int file_fd) {
    struct stat written {};
    if (::fstat(file_fd, &written) != 0) return last_error();
    struct stat named {};
    if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        return last_error();
    }
    return named.st_dev == written.st_dev && named.st_ino == written.st_ino;
}

}  // namespace

Result<std::string, std::error_code> rename_no_replace(int folder_fd, const std::string& from, int written_fd,
                                                       const std::function<std::string()>& pick) {
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        auto ours = names_open_file(folder_fd, from, written_fd);
        if (!ours.ok()) return ours.error();
        if (!*ours) return std::make_error_code(std::errc::no_such_file_or_directory);
        std::string name = pick();
        if (::renameat2(folder_fd, from.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno != EEXIST) return last_error();
    }
    return std::make_error_code(std::errc::file_exists);
}

}  // namespace ov::client::files
