#include "app/host/file_revealer.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "app/core/log.hpp"

namespace ov::app {
namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager that is installed but not running is started by the bus
// before it answers: that may take a while.
constexpr int answerTimeoutMs = 15000;

// Asks the file manager on the session bus to show `paths` with `method`;
// true once it answered without an error, false where nothing answers (no
// file manager owns the name and none can be started) or the file manager
// fails. The desktop's launcher (xdg-open) is not tried after it: started
// detached it tells only that it started, and where no application takes
// folders it ends with nothing shown. Saying where the files are is better
// than closing a notice over nothing.
QCoro::Task<bool> askFileManager(QString method, QStringList paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QStringList uris;
    for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call =
        QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService, method);
    // No startup notification id: the panels take no focus to hand on.
    call << uris << QString();
    QDBusPendingCallWatcher answer(bus.asyncCall(call, answerTimeoutMs));
    co_await qCoro(&answer, &QDBusPendingCallWatcher::finished);
    if (answer.isError()) {
        hostLog.info(
            QStringLiteral("the file manager did not show the files: %1").arg(answer.error().name()));
        co_return false;
    }
    co_return true;
}

class DesktopFileRevealer final : public FileRevealer {
public:
    QCoro::Task<bool> reveal(QStringList files) override {
        return askFileManager(QStringLiteral("ShowItems"), std::move(files));
    }

    QCoro::Task<bool> openFolder(QString folder) override {
        return askFileManager(QStringLiteral("ShowFolders"), {std::move(folder)});
    }
};

}  // namespace

std::unique_ptr<FileRevealer> makeDesktopFileRevealer() {
    return std::make_unique<DesktopFileRevealer>();
}

}  // namespace ov::app
