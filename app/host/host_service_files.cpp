// The notices of received, refused and downloaded files and showing received
// files.
#include <QFileInfo>

#include "app/core/log.hpp"
#include "app/core/sleep.hpp"
#include "app/host/host_service.hpp"
#include "app/host/received_paths.hpp"

namespace ov::app {
namespace {

QStringList texts(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    return list;
}

}  // namespace

void HostService::apply(const host_event::FilesReceived& event) {
    // A batch is announced even when it names no file.
    setReceived(
        ReceivedFiles{viewerLabel(), QString::fromStdString(event.folder), texts(event.names), std::nullopt});
    showFilesPanel();
    sound_->play();
    startNoticeTimeout(receivedTimeout_, &HostService::clearReceived);
}

void HostService::apply(const host_event::FilesDownloaded& event) {
    if (event.names.empty()) return;
    setDownloaded(DownloadedFiles{viewerLabel(), texts(event.names)});
    showFilesPanel();
    startNoticeTimeout(downloadedTimeout_, &HostService::clearDownloaded);
}

void HostService::apply(const host_event::FileRefusedForRoom& event) {
    setRefused(RefusedFile{viewerLabel(), event.roomNeeded});
    showFilesPanel();
    startNoticeTimeout(refusedTimeout_, &HostService::clearRefused);
}

void HostService::startNoticeTimeout(TaskSlot& slot, void (HostService::*clear)()) {
    slot.start([this, clear](CancelToken token) -> QCoro::Task<> {
        co_await sleepFor(clock_, noticeTimeoutDelay, token);
        if (token.isCancelled()) co_return;
        (this->*clear)();
        showFilesPanel();
    });
}

void HostService::clearReceived() {
    setReceived(std::nullopt);
}

void HostService::clearDownloaded() {
    setDownloaded(std::nullopt);
}

void HostService::clearRefused() {
    setRefused(std::nullopt);
}

void HostService::closeReceived() {
    receivedTimeout_.cancel();
    clearReceived();
    showFilesPanel();
}

void HostService::closeDownloaded() {
    downloadedTimeout_.cancel();
    clearDownloaded();
    showFilesPanel();
}

void HostService::closeRefused() {
    refusedTimeout_.cancel();
    clearRefused();
    showFilesPanel();
}

void HostService::showFilesPanel() {
    if (received_ || downloaded_ || refused_) {
        panels_->showReceivedFiles();
    } else {
        panels_->hideReceivedFiles();
    }
}

void HostService::revealReceived() {
    if (!received_) return;
    // The folder and the names came from the engine, on a viewer's word:
    // only what lies inside the files folder is shown.
    const QString root = filesFolder();
    const QStringList files = revealableFiles(root, received_->folder, received_->names);
    if (files.isEmpty() && !folderInside(root, received_->folder)) {
        hostLog.warning(QStringLiteral("received files lie outside %1: not shown").arg(root));
        closeReceived();
        return;
    }
    const QString folder = files.isEmpty() ? received_->folder : QFileInfo(files.first()).absolutePath();
    const ReceivedFiles notice = *received_;
    // The notice stays while the file manager is asked, which may take it
    // longer than the notice's time: a "not shown" must still find it.
    receivedTimeout_.cancel();
    revealTask_.start(
        [this, revealer = revealer_, files, folder, notice](CancelToken token) -> QCoro::Task<> {
            bool shown = false;
            if (files.isEmpty()) {
                shown = co_await revealer->openFolder(folder);
            } else {
                shown = co_await revealer->reveal(files);
            }
            if (token.isCancelled() || received_ != notice) co_return;
            if (shown) {
                closeReceived();
                co_return;
            }
            // Nothing here showed them: the notice tells where the files are
            // and stays until the user closes it, so the path is not lost.
            ReceivedFiles unopened = notice;
            unopened.unopenedFolder = folder;
            setReceived(std::move(unopened));
            showFilesPanel();
        });
}

}  // namespace ov::app
