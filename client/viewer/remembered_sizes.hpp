#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/messages/types.hpp"

namespace ov::client::viewer {

// The sizes of the files in the listings this viewer took, by folder, for
// the progress of downloads and as the most a download of each may bring. What they hold is counted in bytes
// and never passes the limit: a listing that would take the record past it replaces it, and of a listing
// larger than the limit alone only its first files are recorded. Each folder's path is kept once, however
// many files it has.
class RememberedSizes {
public:
    // About 20,000 files of ordinary names.
    static constexpr std::size_t byte_limit = std::size_t{4} << 20;

    // Records the files of `path`'s listing in place of what an earlier
    // listing of the same folder recorded.
    void remember(const std::string& path, const std::vector<proto::RemoteEntry>& entries);

    // The size of the file at `path` ("folder/name", or "name" at the root),
    // none when no listing showed it.
    std::optional<std::uint64_t> size_of(std::string_view path) const;

    // What the record holds, as it counts it.
    std::size_t bytes() const { return bytes_; }

private:
    struct Folder {
        std::map<std::string, std::uint64_t, std::less<>> files;
        std::size_t bytes = 0;
    };

    std::map<std::string, Folder, std::less<>> folders_;
    std::size_t bytes_ = 0;
};

}  // namespace ov::client::viewer
