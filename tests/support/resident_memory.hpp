#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace ov::testing {

// The resident memory in bytes of the process whose /proc folder is
// `process` ("self" or a process id), as the kernel counts it (0 when it
// cannot be read).
inline std::size_t resident_bytes_of(const std::string& process) {
    std::ifstream statm("/proc/" + process + "/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// This process's resident memory in bytes.
inline std::size_t resident_bytes() {
    return resident_bytes_of("self");
}

// Another process's resident memory in bytes.
inline std::size_t resident_bytes(pid_t process) {
    return resident_bytes_of(std::to_string(process));
}

}  // namespace ov::testing
