#include "client/share/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace ov::client::share {
namespace {

// The kernel asks for a retry when a rename raced with the resolution.
constexpr int max_attempts = 8;

}  // namespace

Result<UniqueFd, int> open_beneath(int folder_fd, const std::string& relative, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int error = EAGAIN;
    for (int attempt = 0; attempt < max_attempts && error == EAGAIN; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder_fd, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        error = errno;
    }
    return error;
}

}  // namespace ov::client::share
