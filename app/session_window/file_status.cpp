/*
 * Takes a snapshot of the session's transfer records and picks from it the one element to show;
 * the choice itself needs no session.
 */
#include "app/session_window/file_status.hpp"

#include "app/viewer/viewer_session.hpp"

namespace ov::app {

FileStatus FileStatus::of(const ViewerSession& session) {
    return {session.fileTransfer(), session.download(), session.fileNotice(), session.downloadNotice(),
            session.showFileBrowser()};
}

FileStatusElement fileStatusElement(const FileStatus& status) {
    if (status.fileTransfer) return FileStatusElement::uploadProgress;
    if (status.showsDownloadStatus() && status.download) return FileStatusElement::downloadProgress;
    // Unlike the download cases this one ignores the browser, so the notice shows even while that
    // is open.
    if (status.fileNotice) return FileStatusElement::fileNotice;
    if (status.showsDownloadStatus() && status.downloadNotice) return FileStatusElement::downloadNotice;
    return FileStatusElement::none;
}

}  // namespace ov::app
