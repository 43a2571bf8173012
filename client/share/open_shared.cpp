#include "client/share/open_shared.hpp"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "client/share/open_beneath.hpp"

namespace ov::client::share {
namespace {

PathError path_error_of(int error) {
    switch (error) {
        case EXDEV:
            return PathError::Outside;
        case ENOSYS:
        case EPERM:
            return PathError::Unavailable;
        default:
            return PathError::Missing;
    }
}

// The absolute path of what `fd` refers to, as the kernel records it.
std::optional<std::string> location_of(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    // A path that fills the buffer may have been cut.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// `path` relative to `folder` ("" for the folder itself), both absolute;
// nothing when `path` does not lie beneath `folder`.
std::optional<std::string_view> below(std::string_view folder, std::string_view path) {
    if (folder == "/") return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
    if (!path.starts_with(folder)) return std::nullopt;
    const std::string_view rest = path.substr(folder.size());
    if (rest.empty()) return rest;
    if (rest.front() != '/') return std::nullopt;
    return rest.substr(1);
}

bool has_hidden_component(std::string_view relative) {
    for (std::size_t start = 0; start < relative.size();) {
        if (relative[start] == '.') return true;
        const std::size_t slash = relative.find('/', start);
        if (slash == relative.npos) return false;
        start = slash + 1;
    }
    return false;
}

}  // namespace

Result<UniqueFd, PathError> open_shared(int root_fd, const std::string& relative, int flags) {
    auto opened = open_beneath(root_fd, relative, flags);
    if (!opened.ok()) return path_error_of(opened.error());
    const auto root_location = location_of(root_fd);
    const auto location = location_of(opened->get());
    if (!root_location || !location) return PathError::Missing;
    const auto inside = below(*root_location, *location);
    if (!inside || has_hidden_component(*inside)) return PathError::Outside;
    return std::move(*opened);
}

}  // namespace ov::client::share
