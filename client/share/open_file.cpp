/*
 * Opens a shared file for download in two steps. The path is first resolved to an O_PATH
 * descriptor, enough to tell a folder from a file and choose the message. The file is then opened
 * for reading and checked again, since the path may lead elsewhere by then.
 */
#include "client/share/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "client/share/open_beneath.hpp"
#include "client/share/paths.hpp"

namespace ov::client::share {
namespace {

constexpr std::string_view cannot_read = "El otro equipo no ha podido leer el archivo";
constexpr std::string_view folder_refused =
    "Las carpetas todavía no se pueden descargar: entra en ella y elige los archivos";

}  // namespace

Result<OpenedFile, std::string> open_file(std::string_view root, std::string_view path) {
    auto resolved = resolve(root, path);
    if (!resolved.ok()) return std::string(path_error_text(resolved.error()));
    struct stat status {};
    if (::fstat(resolved->target.get(), &status) != 0) {
        return std::string(path_error_text(PathError::Missing));
    }
    if (S_ISDIR(status.st_mode)) return std::string(folder_refused);
    if (!S_ISREG(status.st_mode)) return std::string(cannot_read);

    // Opened again for reading: whatever now sits at the path is checked once
    // open, and a pipe or device put there in between does not block us.
    auto file = open_beneath(resolved->root.get(), resolved->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // fstat refills `status` from the descriptor that will be read, so the size returned below
    // belongs to that file and not to the one resolved earlier.
    if (!file.ok() || ::fstat(file->get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::string(cannot_read);
    }
    // O_NONBLOCK was only for the open; it is cleared while the other status flags stay as they
    // are.
    const int flags = ::fcntl(file->get(), F_GETFL);
    if (flags < 0 || ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::string(cannot_read);

    // "docs/a.txt" gives "a.txt"; a path without a slash is its own name.
    const auto slash = path.rfind('/');
    return OpenedFile{.name = std::string(slash == path.npos ? path : path.substr(slash + 1)),
                      .file = std::move(*file),
                      .size = static_cast<std::uint64_t>(status.st_size)};
}

}  // namespace ov::client::share
