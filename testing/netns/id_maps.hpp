#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace ov::testing {

// Makes the caller root of the user namespace it has just entered, as the
// user `uid_map`/`gid_map` name ("0 <outer id> 1"). Async-signal-safe apart
// from the strings, which the caller builds beforehand.
inline bool map_root(const std::string& uid_map, const std::string& gid_map) {
    auto write_file = [](const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return written;
    };
    return write_file("/proc/self/setgroups", "deny") && write_file("/proc/self/uid_map", uid_map) &&
           write_file("/proc/self/gid_map", gid_map);
}

}  // namespace ov::testing
