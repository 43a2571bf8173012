#include "client/viewer/remembered_sizes.hpp"

namespace ov::client::viewer {
namespace {

// What a map entry costs beside its text: the node, the key and value, the
// allocator's header.
constexpr std::size_t entry_overhead = 96;

}  // namespace

void RememberedSizes::remember(const std::string& path, const std::vector<proto::RemoteEntry>& entries) {
    Folder folder{{}, entry_overhead + path.size()};
    for (const proto::RemoteEntry& entry : entries) {
        if (entry.dir) continue;
        const std::size_t cost = entry_overhead + entry.name.size();
        if (folder.bytes + cost > byte_limit) break;
        folder.files.insert_or_assign(entry.name, entry.size);
        folder.bytes += cost;
    }
    if (auto earlier = folders_.find(path); earlier != folders_.end()) {
        bytes_ -= earlier->second.bytes;
        folders_.erase(earlier);
    }
    if (!folders_.empty() && bytes_ + folder.bytes > byte_limit) {
        folders_.clear();
        bytes_ = 0;
    }
    bytes_ += folder.bytes;
    folders_.insert_or_assign(path, std::move(folder));
}

std::optional<std::uint64_t> RememberedSizes::size_of(std::string_view path) const {
    const std::size_t slash = path.rfind('/');
    const std::string_view folder = slash == path.npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == path.npos ? path : path.substr(slash + 1);
    const auto found_folder = folders_.find(folder);
    if (found_folder == folders_.end()) return std::nullopt;
    const auto found = found_folder->second.files.find(name);
    if (found == found_folder->second.files.end()) return std::nullopt;
    return found->second;
}

}  // namespace ov::client::viewer
