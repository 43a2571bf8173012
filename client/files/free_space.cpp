/*
 * Measures free space and applies the `kept_free` margin, with arithmetic that stops at the
 * largest value instead of wrapping.
 */
#include "client/files/free_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace ov::client::files {

Result<std::uint64_t, std::error_code> disk_free_space(int folder_fd) {
    struct statvfs disk {};
    if (::fstatvfs(folder_fd, &disk) != 0) return std::error_code(errno, std::generic_category());
    const std::uint64_t blocks = disk.f_bavail;
    const std::uint64_t block_size = disk.f_frsize;
    // The zero test guards the division; a product too large for 64 bits is reported as the
    // maximum.
    if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return blocks * block_size;
}

bool leaves_room(std::uint64_t size, std::uint64_t free) {
    // The first test keeps the subtraction from wrapping. An exact fit passes: 36 MiB into 100
    // MiB.
    return free >= kept_free && size <= free - kept_free;
}

std::uint64_t room_for(std::uint64_t size) {
    return size > std::numeric_limits<std::uint64_t>::max() - kept_free
               ? std::numeric_limits<std::uint64_t>::max()
               : size + kept_free;
}

}  // namespace ov::client::files
