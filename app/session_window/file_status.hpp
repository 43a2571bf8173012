#pragma once

#include <optional>

#include "app/viewer/transfer_records.hpp"

namespace ov::app {

class ViewerSession;

// What the file status area of a session window reads of the session.
struct FileStatus {
    std::optional<FileTransfer> fileTransfer;
    std::optional<FileTransfer> download;
    std::optional<FileNotice> fileNotice;
    std::optional<DownloadNotice> downloadNotice;
    // The remote file browser is open and shows the downloads itself.
    bool showFileBrowser = false;

    static FileStatus of(const ViewerSession& session);

    // Downloads are shown here only while the browser is closed.
    bool showsDownloadStatus() const { return !showFileBrowser && (download || downloadNotice); }
    // The area takes clicks only while it shows a progress row or a download
    // notice; a notice about an upload or the sound lets them through.
    bool takesClicks() const { return fileTransfer || showsDownloadStatus(); }
};

// The one element the area shows: the first that applies, in this order, so
// that an upload hides a download and an upload's notice a download's notice.
enum class FileStatusElement { none, uploadProgress, downloadProgress, fileNotice, downloadNotice };

FileStatusElement fileStatusElement(const FileStatus& status);

}  // namespace ov::app
