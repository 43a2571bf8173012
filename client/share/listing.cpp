/*
 * Reads one folder below the shared root and turns it into entries for the viewer. The path is
 * resolved first, then the folder is opened for reading and its names go one by one to a
 * `ListingSelection`, which ranks them and calls back here for the status of those it needs. The
 * callback borrows the directory handle and the resolved root, so both must stay alive until
 * `take` has returned.
 */
#include "client/share/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "client/share/listing_selection.hpp"
#include "client/share/open_beneath.hpp"
#include "client/share/paths.hpp"
#include "proto/messages/reader.hpp"

namespace ov::client::share {
namespace {

constexpr std::string_view not_a_folder = "No es una carpeta";
constexpr std::string_view cannot_open_folder = "No se ha podido abrir la carpeta";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The name must be one that `split_path` would accept again in a later request, and valid UTF-8.
bool is_listable_name(const std::string& name) {
    return is_allowed_name(name) && proto::wire::is_valid_utf8(std::span(
                                        reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// What the entry is, links followed; nothing for other types and for links
// that are broken or lead outside the root.
std::optional<struct stat> entry_status(int folder_fd, int root_fd, const std::string& relative_folder,
                                        const std::string& name) {
    struct stat status {};
    // Not following links here keeps a link from being looked up outside the root; it goes through
    // `open_beneath` below instead.
    if (::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(status.st_mode)) {
        // O_PATH is enough for fstat: it needs no read permission and does not block on a pipe.
        // For the root itself the path becomes "./name". Afterwards `status` describes the target,
        // so the type check below judges that and not the link.
        auto target = open_beneath(root_fd, relative_folder + "/" + name, O_PATH);
        if (!target.ok() || ::fstat(target->get(), &status) != 0) return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    return status;
}

proto::RemoteEntry entry_from(std::string name, const struct stat& status) {
    const bool dir = S_ISDIR(status.st_mode);
    // The size of a folder is given as 0, and a time before 1970 becomes 0 instead of wrapping
    // round to a huge unsigned value.
    return {.name = std::move(name),
            .dir = dir,
            .size = dir ? 0 : static_cast<std::uint64_t>(status.st_size),
            .modified = status.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(status.st_mtim.tv_sec) : 0};
}

// What reading the folder tells of the entry's type; nothing for types that
// are never listed.
std::optional<ReportedType> reported_type(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return ReportedType::Folder;
        case DT_REG:
            return ReportedType::File;
        // A link may lead to a file, a folder or nothing, and some file systems report no type;
        // both need a look-up.
        case DT_LNK:
        case DT_UNKNOWN:
            return ReportedType::Unknown;
        default:
            return std::nullopt;
    }
}

}  // namespace

Result<std::vector<proto::RemoteEntry>, std::string> list(std::string_view root, std::string_view path) {
    auto resolved = resolve(root, path);
    if (!resolved.ok()) return std::string(path_error_text(resolved.error()));
    struct stat status {};
    if (::fstat(resolved->target.get(), &status) != 0) return std::string(cannot_open_folder);
    if (!S_ISDIR(status.st_mode)) return std::string(not_a_folder);

    // The resolved descriptor is O_PATH, which cannot be read from. Opening "." relative to it
    // gives a readable one for the same folder, even if the path has been renamed since.
    const int folder_fd = ::openat(resolved->target.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return std::string(cannot_open_folder);
    // On success the DIR owns `folder_fd` and closes it; on failure it does not, hence the
    // explicit close.
    DirHandle dir(::fdopendir(folder_fd));
    if (!dir) {
        ::close(folder_fd);
        return std::string(cannot_open_folder);
    }

    const int listed_fd = ::dirfd(dir.get());
    ListingSelection selection(max_listing_entries, [&](const std::string& name) {
        const auto entry = entry_status(listed_fd, resolved->root.get(), resolved->relative, name);
        return entry ? std::optional(entry_from(name, *entry)) : std::nullopt;
    });
    while (const dirent* item = ::readdir(dir.get())) {
        // Copied because the next readdir may overwrite `item`.
        std::string name(item->d_name);
        const auto type = reported_type(item->d_type);
        if (type && is_listable_name(name)) selection.offer(std::move(name), *type);
    }
    return std::move(selection).take();
}

}  // namespace ov::client::share
