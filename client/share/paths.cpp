/*
 * Checks paths sent by the viewer and resolves them to descriptors below the shared root.
 * `resolve` runs `split_path` before it touches the file system, then lets `open_beneath` do the
 * walk, so links are confined by the kernel and not by comparing text. The descriptors it returns
 * let callers inspect the target or open the path again from the same root.
 */
#include "client/share/paths.hpp"

#include <fcntl.h>

#include <cerrno>

#include "client/share/open_beneath.hpp"
#include "proto/base/utf8_lossy.hpp"
#include "proto/messages/bounds.hpp"

namespace ov::client::share {
namespace {

PathError path_error_of(int error) {
    switch (error) {
        // openat2 gives EXDEV when the walk would leave the root, and ENOSYS on a kernel without
        // that call; a sandbox may refuse it with EPERM.
        case EXDEV:
            return PathError::Outside;
        case ENOSYS:
        case EPERM:
            return PathError::Unavailable;
        default:
            return PathError::Missing;
    }
}

}  // namespace

std::string_view path_error_text(PathError error) {
    switch (error) {
        case PathError::Invalid:
            return "La ruta no es válida";
        case PathError::Missing:
            return "Ya no existe o no se puede abrir";
        case PathError::Outside:
            return "Está fuera de la carpeta compartida";
        case PathError::Unavailable:
            return "La carpeta compartida no está disponible en el otro equipo";
    }
    return "La ruta no es válida";
}

bool is_allowed_name(std::string_view name) {
    // Refusing a leading dot covers hidden names as well as "." and "..". The explicit length 4
    // keeps the NUL in the set, which would otherwise end the string.
    return !name.empty() && name.front() != '.' &&
           name.find_first_of(std::string_view("/:\\\0", 4)) == name.npos;
}

Result<std::vector<std::string_view>, PathError> split_path(std::string_view path) {
    // Longer than any path a viewer of ours sends: refused before it costs a
    // view per component.
    if (path.size() > proto::max_path_bytes) return PathError::Invalid;
    std::vector<std::string_view> components;
    // No components stands for the shared root itself.
    if (path.empty()) return components;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(start, slash == path.npos ? path.npos : slash - start);
        // Empty pieces fail here too, so "/a", "a//b" and "a/" are all invalid.
        if (!is_allowed_name(piece)) return PathError::Invalid;
        components.push_back(piece);
        if (slash == path.npos) return components;
        start = slash + 1;
    }
}

Result<Resolved, PathError> resolve(std::string_view root, std::string_view path) {
    auto components = split_path(path);
    if (!components.ok()) return components.error();
    // A relative root would depend on the process's working directory.
    if (root.empty() || root.front() != '/') return PathError::Unavailable;
    const std::string root_path(root);
    const int root_fd = ::open(root_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return PathError::Unavailable;
    // `resolved` owns the root descriptor from here on, so the error return below closes it. An
    // empty path becomes "." because openat2 rejects an empty one.
    Resolved resolved{UniqueFd(root_fd), {}, path.empty() ? std::string(".") : std::string(path)};
    auto target = open_beneath(root_fd, resolved.relative, O_PATH);
    if (!target.ok()) return path_error_of(target.error());
    resolved.target = std::move(*target);
    return resolved;
}

std::string root_name(std::string_view root) {
    std::string_view last;
    // Keeps the last piece that is neither empty nor ".": "/srv/media/./" gives "media". Without a
    // slash ahead, `slash` becomes the size and the next `start` ends the loop.
    for (std::size_t start = 0; start <= root.size();) {
        std::size_t slash = root.find('/', start);
        if (slash == root.npos) slash = root.size();
        const std::string_view piece = root.substr(start, slash - start);
        if (!piece.empty() && piece != ".") last = piece;
        start = slash + 1;
    }
    // "/" has no such piece, and a final ".." does not name the folder it leads to, so the whole
    // root is shown.
    if (last.empty() || last == "..") return std::string(root);
    return lossy_utf8(last);
}

}  // namespace ov::client::share
