#include "client/share/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ucasemap.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>

#include "client/share/open_shared.hpp"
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

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Lower-cases UTF-8 text with the root locale's full case mapping.
class LowerCase {
public:
    LowerCase() {
        UErrorCode status = U_ZERO_ERROR;
        map_.reset(ucasemap_open("", 0, &status));
        if (U_FAILURE(status)) map_.reset();
    }

    std::string operator()(const std::string& text) const {
        if (!map_) return text;
        std::string lower(text.size() + text.size() / 2 + 4, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length =
                ucasemap_utf8ToLower(map_.get(), lower.data(), static_cast<int32_t>(lower.size()),
                                     text.data(), static_cast<int32_t>(text.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                lower.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (U_FAILURE(status)) return text;
            lower.resize(static_cast<std::size_t>(length));
            return lower;
        }
        return text;
    }

private:
    std::unique_ptr<UCaseMap, CaseMapCloser> map_;
};

bool is_listable_name(const std::string& name) {
    return is_allowed_name(name) && proto::wire::is_valid_utf8(std::span(
                                        reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// What the entry is, links followed; nothing for other types and for links
// that are broken, lead outside the root or to a hidden name in it.
std::optional<struct stat> entry_status(int folder_fd, int root_fd, const std::string& relative_folder,
                                        const std::string& name) {
    struct stat status {};
    if (::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(status.st_mode)) {
        auto target = open_shared(root_fd, relative_folder + "/" + name, O_PATH);
        if (!target.ok() || ::fstat(target->get(), &status) != 0) return std::nullopt;
    }
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    return status;
}

proto::RemoteEntry entry_from(std::string name, const struct stat& status) {
    const bool dir = S_ISDIR(status.st_mode);
    return {.name = std::move(name),
            .dir = dir,
            .size = dir ? 0 : static_cast<std::uint64_t>(status.st_size),
            .modified = status.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(status.st_mtim.tv_sec) : 0};
}

void sort_for_listing(std::vector<proto::RemoteEntry>& entries) {
    struct Keyed {
        std::string lower;
        proto::RemoteEntry entry;
    };
    const LowerCase lower_case;
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) {
        std::string lower = lower_case(entry.name);
        keyed.push_back({std::move(lower), std::move(entry)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::forward_as_tuple(!a.entry.dir, a.lower, a.entry.name) <
               std::forward_as_tuple(!b.entry.dir, b.lower, b.entry.name);
    });
    entries.clear();
    for (auto& item : keyed) entries.push_back(std::move(item.entry));
}

}  // namespace

Result<std::vector<proto::RemoteEntry>, std::string> list(std::string_view root, std::string_view path) {
    auto resolved = resolve(root, path);
    if (!resolved.ok()) return std::string(path_error_text(resolved.error()));
    struct stat status {};
    if (::fstat(resolved->target.get(), &status) != 0) return std::string(cannot_open_folder);
    if (!S_ISDIR(status.st_mode)) return std::string(not_a_folder);

    const int folder_fd = ::openat(resolved->target.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return std::string(cannot_open_folder);
    DirHandle dir(::fdopendir(folder_fd));
    if (!dir) {
        ::close(folder_fd);
        return std::string(cannot_open_folder);
    }

    std::vector<proto::RemoteEntry> entries;
    while (const dirent* item = ::readdir(dir.get())) {
        std::string name(item->d_name);
        if (!is_listable_name(name)) continue;
        const auto entry = entry_status(::dirfd(dir.get()), resolved->root.get(), resolved->relative, name);
        if (entry) entries.push_back(entry_from(std::move(name), *entry));
    }
    sort_for_listing(entries);
    if (entries.size() > max_listing_entries) entries.resize(max_listing_entries);
    return entries;
}

}  // namespace ov::client::share
