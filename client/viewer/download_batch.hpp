#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::client::viewer {

// Files to download from the host's shared folder into a local folder.
struct DownloadBatch {
    struct File {
        // Below the shared root, "/" between components.
        std::string path;
        // Its size in the listings this viewer held when the download was
        // asked for, the most the host may send of it; none when no listing
        // held showed it.
        std::optional<std::uint64_t> listed;
    };
    // 1 to 100 of them.
    std::vector<File> files;
    // The local folder, as the application gave it.
    std::string folder;
};

// What the viewer asks of its downloader: a new batch, or stopping the
// running one.
struct StartDownload {
    DownloadBatch batch;
};
struct CancelDownload {};
using DownloadCmd = std::variant<StartDownload, CancelDownload>;

}  // namespace ov::client::viewer
