#pragma once

#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace ov::testing {

// This process's resident memory in bytes, as the kernel counts it (0 when
// it cannot be read).
inline std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace ov::testing
