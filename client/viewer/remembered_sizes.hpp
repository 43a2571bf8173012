#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/viewer/download_batch.hpp"
#include "proto/messages/bounds.hpp"
#include "proto/messages/types.hpp"

namespace ov::client::viewer {

// The sizes of the files in the listings this viewer took, by folder, for
// the progress of downloads and as the most a download of each may bring.
// What they hold is counted in bytes and never passes the limit. The
// listing asked for last is always kept whole: room is made by dropping the
// folders asked for before it, oldest first, and a late answer to an older
// request is dropped rather than a newer one. Each folder's path is kept
// once, however many files it has.
class RememberedSizes {
public:
    // What one file or folder costs the record beside its name or path: the
    // map nodes, the key and value, the allocator's headers.
    static constexpr std::size_t entry_overhead = 96;
    // The largest listing a host may send, as the record counts it.
    static constexpr std::size_t largest_listing_bytes =
        2 * entry_overhead + proto::max_path_bytes +
        proto::max_listing_entries * (entry_overhead + proto::max_name_bytes);
    // Room for the largest listing and for a few thousand files of ordinary
    // names in other folders.
    static constexpr std::size_t byte_limit = std::size_t{8} << 20;
    static_assert(byte_limit >= largest_listing_bytes, "the last listing asked for is always kept whole");

    // Records the files of `path`'s listing, the answer to the request made
    // `asked`-th (requests counted in the order they were made), in place of
    // what an answer to an earlier request for the same folder recorded. A
    // name listed twice is held to the smaller of its sizes.
    void remember(const std::string& path, const std::vector<proto::RemoteEntry>& entries,
                  std::uint64_t asked);

    // The size of the file at `path` ("folder/name", or "name" at the root),
    // none when no listing kept showed it. A file missing from a listing too
    // large to be kept whole is held to nothing.
    std::optional<std::uint64_t> size_of(std::string_view path) const;

    // The files at `paths` with their sizes as `size_of` gives them now.
    std::vector<DownloadBatch::File> files_at(std::vector<std::string> paths) const;

    // What the record holds, as it counts it.
    std::size_t bytes() const { return bytes_; }

private:
    struct Folder {
        std::map<std::string, std::uint64_t, std::less<>> files;
        std::size_t bytes = 0;
        std::uint64_t asked = 0;
        bool whole = true;
    };
    using Folders = std::map<std::string, Folder, std::less<>>;

    void forget(Folders::iterator folder);

    Folders folders_;
    // The folders by the order in which their listings were asked for.
    std::map<std::uint64_t, Folders::iterator> by_age_;
    std::size_t bytes_ = 0;
};

}  // namespace ov::client::viewer
