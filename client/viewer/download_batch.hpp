#pragma once

#include <string>
#include <variant>
#include <vector>

namespace ov::client::viewer {

// Files to download from the host's shared folder into a local folder.
struct DownloadBatch {
    // Paths below the shared root, "/" between components; 1 to 100 of them.
    std::vector<std::string> paths;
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
