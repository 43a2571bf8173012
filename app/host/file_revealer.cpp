#include "app/host/file_revealer.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ov::app {
namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

class DesktopFileRevealer final : public FileRevealer {
public:
    bool reveal(const QStringList& files) override {
        if (files.isEmpty()) return false;
        return showItems(files) || openFolder(QFileInfo(files.first()).absolutePath());
    }

    // False when no launcher for documents is found (no xdg-open, no browser).
    bool openFolder(const QString& folder) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }

private:
    static bool showItems(const QStringList& files) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()) return false;
        // A file manager that is installed but not running is started by the bus.
        const auto activatable = bus.interface()->activatableServiceNames();
        const bool available = bus.interface()->isServiceRegistered(fileManagerService).value() ||
                               (activatable.isValid() && activatable.value().contains(fileManagerService));
        if (!available) return false;
        QStringList uris;
        for (const QString& file : files) uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService,
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService, QStringLiteral("ShowItems"));
        call << uris << QString();
        return bus.send(call);
    }
};

}  // namespace

std::unique_ptr<FileRevealer> makeDesktopFileRevealer() {
    return std::make_unique<DesktopFileRevealer>();
}

}  // namespace ov::app
