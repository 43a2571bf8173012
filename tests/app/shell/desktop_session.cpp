#include "tests/app/shell/desktop_session.hpp"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ov::app::testing {

DesktopSession::DesktopSession() {
    std::string error;
    xServer_ = kit::testing::XvfbServer::start(error, "1920x1080x24");
    if (!xServer_) throw std::runtime_error("no X server: " + error);
    ::setenv("DISPLAY", xServer_->display().c_str(), 1);

    std::string pattern = (std::filesystem::temp_directory_path() / "ov-desktop-").string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    busFolder_ = pattern;
    const std::string config = busFolder_ + "/bus.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + config);
    std::fprintf(file,
                 "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                 busFolder_.c_str());
    std::fclose(file);
    bus_.emplace(std::vector<std::string>{ov::testing::findProgram("dbus-daemon"), "--config-file=" + config,
                                          "--nofork", "--nosyslog", "--print-address=1"});
    const std::string address = bus_->readLine();
    if (address.empty()) throw std::runtime_error("dbus-daemon gave no address");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

DesktopSession::~DesktopSession() {
    tray_.reset();
    bus_.reset();
    std::filesystem::remove_all(busFolder_);
}

void DesktopSession::startTray() {
    tray_.emplace(std::vector<std::string>{OV_TRAY_WATCHER});
    if (tray_->readLine() != "ready") throw std::runtime_error("the tray register did not start");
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
