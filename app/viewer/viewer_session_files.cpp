// The host's shared folder: listing it, downloading from it into this
// computer's files folder; and sending local files to the host.
#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/shown_text.hpp"
#include "app/host/received_paths.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

QUrl folderUrl(const QString& folder) {
    return QUrl::fromLocalFile(folder.endsWith(u'/') ? folder : folder + u'/');
}

QList<RemoteItem> items(const std::vector<bindings::RemoteEntry>& entries) {
    QList<RemoteItem> converted;
    converted.reserve(static_cast<qsizetype>(entries.size()));
    for (const bindings::RemoteEntry& entry : entries) converted.append(remoteItem(entry));
    return converted;
}

// The folder with its missing parents; an existing one is no error.
std::error_code makeFolder(const QString& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                        error);
    return error;
}

}  // namespace

void ViewerSession::openFileBrowser() {
    if (!canBrowse_) return;
    setShowFileBrowser(true);
    browse(browsePath_);
}

void ViewerSession::browse(QStringList path) {
    // A folder whose name would lead elsewhere is never asked for.
    if (!std::all_of(path.cbegin(), path.cend(), usableRemoteName)) return;
    setBrowsePath(path);
    setBrowseItems({});
    setBrowseError(std::nullopt);
    setBrowseLoading(true);
    if (demo()) {
        browseRequest_.reset();
        setBrowseItems(inListingOrder(items(services_.demo.listing(path))));
        setBrowseLoading(false);
        return;
    }
    if (!viewer_) {
        setBrowseLoading(false);
        return;
    }
    browseRequest_ = viewer_->browse(remotePath(path).toStdString());
}

void ViewerSession::browseUp() {
    if (browsePath_.isEmpty()) return;
    browse(browsePath_.sliced(0, browsePath_.size() - 1));
}

void ViewerSession::downloadFiles(const QStringList& names) {
    if (!connected() || names.isEmpty() || download_) return;
    // Only entries of the folder shown are downloaded.
    if (!std::all_of(names.cbegin(), names.cend(), usableRemoteName)) return;
    const QString folder = QDir::cleanPath(services_.filesFolder);
    downloadNoticeTask_.cancel();
    setDownloadNotice(std::nullopt);
    const auto count = static_cast<qint64>(names.size());
    if (demo()) {
        setDownload(FileTransfer{names.first(), 0, count, 18'400'000, 42'000'000});
        return;
    }
    if (!viewer_) return;
    if (makeFolder(folder)) {
        // The system's own words for the failure are English: the user is told in their language.
        showDownloadNotice(kit::L(QStringLiteral("No se ha podido crear la carpeta de descargas")), true,
                           folderUrl(folder));
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        paths.push_back(remotePath(browsePath_ + QStringList{name}).toStdString());
    try {
        viewer_->download(paths, QFile::encodeName(folder).toStdString());
    } catch (const std::exception& error) {
        showDownloadNotice(message(error), true, folderUrl(folder));
        return;
    }
    setDownload(FileTransfer{names.first(), 0, count, 0, 0});
}

void ViewerSession::revealDownloads() {
    const QString filesFolder = QDir::cleanPath(services_.filesFolder);
    QString folder = downloadNotice_ ? QDir::cleanPath(downloadNotice_->folder.toLocalFile()) : filesFolder;
    // The engine named that folder: only one inside the files folder is opened.
    if (folder != filesFolder && !folderInside(filesFolder, folder)) folder = filesFolder;
    const std::optional<DownloadNotice> notice = downloadNotice_;
    revealTask_.start([this, folder, notice](CancelToken token) -> QCoro::Task<> {
        const bool opened = co_await services_.openFolder(folder);
        if (token.isCancelled() || downloadNotice_ != notice) co_return;
        if (!opened) {
            showDownloadNotice(kit::L(QStringLiteral("No se ha podido abrir la carpeta. Está en %@"), folder),
                               true, folderUrl(folder));
            co_return;
        }
        downloadNoticeTask_.cancel();
        setDownloadNotice(std::nullopt);
    });
}

QString ViewerSession::filesFolderName() const {
    return shownFolderName(services_.filesFolder);
}

void ViewerSession::sendFiles(const QList<QUrl>& urls) {
    if (!connected() || !viewer_ || urls.isEmpty()) return;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(urls.size()));
    for (const QUrl& url : urls) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    try {
        viewer_->sendFiles(paths);
    } catch (const std::exception& error) {
        showFileNotice(message(error), true);
        return;
    }
    // A batch already shown keeps its progress until the engine reports the next.
    if (!fileTransfer_) setFileTransfer(FileTransfer{urls.first().fileName(), 0, urls.size(), 0, 0});
}

void ViewerSession::cancelDownload() {
    if (viewer_) {
        viewer_->cancelDownload();
    } else if (demo()) {
        setDownload(std::nullopt);
    }
}

}  // namespace ov::app
