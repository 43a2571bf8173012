// The short notices of the file status area: an upload's or the host's
// sound's for 5 seconds (8 when failed), a download's for 12. A newer
// notice replaces the older one at once and lives its own full time. Every
// notice is logged as well, so that what it said stays on record after it
// goes; a host's reports can bring notices as fast as it sends them, so
// the log takes only so many a second.
#include <QPointer>

#include "app/core/peer_caused_log.hpp"
#include "app/core/sleep.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {
namespace {

constinit PeerCausedLog fileNoticeLog{viewerLog};
constinit PeerCausedLog downloadNoticeLog{viewerLog};

}  // namespace

void ViewerSession::showFileNotice(QString text, bool failed) {
    fileNoticeLog.info(QStringLiteral("file notice: ") + text);
    setFileNotice(FileNotice{std::move(text), failed});
    const auto shown = failed ? failedFileNoticeTime : fileNoticeTime;
    noticeTask_.start([this, self = QPointer(this), shown](CancelToken token) -> QCoro::Task<> {
        if (!co_await sleepFor(*services_.clock, shown, token) || !self) co_return;
        setFileNotice(std::nullopt);
    });
}

void ViewerSession::showDownloadNotice(QString text, bool failed, QUrl folder) {
    downloadNoticeLog.info(QStringLiteral("download notice: ") + text);
    setDownloadNotice(DownloadNotice{std::move(text), failed, std::move(folder)});
    downloadNoticeTask_.start([this, self = QPointer(this)](CancelToken token) -> QCoro::Task<> {
        if (!co_await sleepFor(*services_.clock, downloadNoticeTime, token) || !self) co_return;
        setDownloadNotice(std::nullopt);
    });
}

}  // namespace ov::app
