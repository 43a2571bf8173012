/*
 * Keeps listed file sizes per folder within a byte budget and looks them up by path. folders_ owns
 * the data, by_age_ orders the same folders by request number, and bytes_ is the sum of their
 * costs; remember and forget must change all three together.
 */
#include "client/viewer/remembered_sizes.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ov::client::viewer {

void RememberedSizes::remember(const std::string& path, const std::vector<proto::RemoteEntry>& entries,
                               std::uint64_t asked) {
    if (auto earlier = folders_.find(path); earlier != folders_.end()) {
        // An answer to an older request tells less than the one kept.
        if (earlier->second.asked > asked) return;
        forget(earlier);
    }
    // The overhead is charged twice because a folder has a node in each map. A folder "docs"
    // holding only "a.txt" costs 192 + 4 + 96 + 5 = 297 bytes.
    Folder folder{{}, 2 * entry_overhead + path.size(), asked, true};
    for (const proto::RemoteEntry& entry : entries) {
        if (entry.dir) continue;
        if (auto listed = folder.files.find(entry.name); listed != folder.files.end()) {
            listed->second = std::min(listed->second, entry.size);
            continue;
        }
        const std::size_t cost = entry_overhead + entry.name.size();
        if (folder.bytes + cost > byte_limit) {
            folder.whole = false;
            // Goes on rather than stopping, as a shorter name may still fit.
            continue;
        }
        folder.files.emplace(entry.name, entry.size);
        folder.bytes += cost;
    }
    bytes_ += folder.bytes;
    const auto placed = folders_.emplace(path, std::move(folder)).first;
    by_age_.emplace(asked, placed);
    // The newest listing fits alone; the oldest go first, this one included
    // when it answers an older request than the others.
    while (bytes_ > byte_limit) {
        const auto oldest = by_age_.begin();
        // Both ends are the same folder when only one is left, and that one stays.
        if (oldest->second == std::prev(by_age_.end())->second) break;
        forget(oldest->second);
    }
}

void RememberedSizes::forget(Folders::iterator folder) {
    bytes_ -= folder->second.bytes;
    // The request number is read from the folder, so this must come before the folder itself is
    // erased.
    by_age_.erase(folder->second.asked);
    folders_.erase(folder);
}

std::optional<std::uint64_t> RememberedSizes::size_of(std::string_view path) const {
    const std::size_t slash = path.rfind('/');
    // "a/b.txt" splits into "a" and "b.txt"; without a slash the folder is the empty path.
    const std::string_view folder = slash == path.npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == path.npos ? path : path.substr(slash + 1);
    const auto found_folder = folders_.find(folder);
    if (found_folder == folders_.end()) return std::nullopt;
    const auto found = found_folder->second.files.find(name);
    if (found == found_folder->second.files.end()) {
        // An incomplete record cannot tell an unlisted file from one left out, so it answers 0
        // instead of none.
        return found_folder->second.whole ? std::nullopt : std::optional<std::uint64_t>(0);
    }
    return found->second;
}

std::vector<DownloadBatch::File> RememberedSizes::files_at(std::vector<std::string> paths) const {
    std::vector<DownloadBatch::File> files;
    files.reserve(paths.size());
    for (std::string& path : paths) {
        // Looked up before the path is moved from.
        const std::optional<std::uint64_t> listed = size_of(path);
        files.push_back({std::move(path), listed});
    }
    return files;
}

}  // namespace ov::client::viewer
