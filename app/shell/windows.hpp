#pragma once

#include <QSettings>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/account/host_permissions.hpp"
#include "app/core/clock.hpp"
#include "app/home/host_status.hpp"
#include "app/host/host_service.hpp"
#include "app/model/app_model.hpp"
#include "app/viewer/viewer_session.hpp"

class QMenu;

namespace ov::app {

// What the program's windows are made over.
struct WindowParts {
    AppModel& model;
    HostService& host;
    HostStatus& hostStatus;
    HostPermissions& permissions;
    QSettings& settings;
    Clock& clock;
    // The session the home window opens once it is first shown (demo mode).
    std::optional<QString> demoSession;
    // Fills the menu of the program's own commands that the home window
    // offers; none when the tray's menu holds them.
    std::function<void(QMenu&)> homeCommands{};
};

// The home window with the account's sections. A session started there is
// shown by `openSession`.
QWidget* makeHomeWindow(const WindowParts& parts, std::function<void(QUuid)> openSession);
// The window of one viewer session; it goes before the session does.
QWidget* makeSessionWindow(const WindowParts& parts, ViewerSession& session);

}  // namespace ov::app
