#include "tests/app/shell/desktop_session.hpp"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    tray_.emplace(ov::testing::Launch{.argv = {OV_TRAY_WATCHER},
                                      .environment = trayReports_.environmentFor(std::move(environment))});
    if (tray_->readLine(std::chrono::seconds(20)) != "ready")
        throw std::runtime_error("the tray register did not start");
}

std::optional<std::string> DesktopSession::stopTray() {
    if (!tray_) return std::nullopt;
    tray_->stop();
    const std::optional<int> status = tray_->wait(std::chrono::milliseconds(0));
    tray_.reset();
    std::string fault;
    if (status != 0) fault = "it ended with status " + (status ? std::to_string(*status) : "unknown") + "\n";
    if (const auto faults = trayReports_.faults(status)) fault += *faults;
    if (fault.empty()) return std::nullopt;
    return fault;
}

QStringList DesktopSession::trayItems() {
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

}  // namespace ov::app::testing
