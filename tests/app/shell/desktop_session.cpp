#include "tests/app/shell/desktop_session.hpp"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace ov::app::testing {

DesktopSession::DesktopSession() {
    std::string error;
    xServer_ = kit::testing::XvfbServer::start(error, "1920x1080x24");
    if (!xServer_) throw std::runtime_error("no X server: " + error);
    ::setenv("DISPLAY", xServer_->display().c_str(), 1);

    if (!bus_.start()) throw std::runtime_error("no private session bus");
    bus_.becomeSessionBus();
}

void DesktopSession::startTray() {
    tray_.emplace(ov::testing::Launch{.argv = {OV_TRAY_WATCHER}});
    if (tray_->readLine(std::chrono::seconds(20)) != "ready")
        throw std::runtime_error("the tray register did not start");
}

void DesktopSession::stopTray() {
    tray_.reset();
}

QStringList DesktopSession::trayItems() {
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

}  // namespace ov::app::testing
