#pragma once

#include <QUuid>
#include <QWidget>

#include <functional>

#include "app/core/clock.hpp"
#include "app/host/host_service.hpp"
#include "app/model/app_model.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

// What the program's windows are made over.
struct WindowParts {
    AppModel& model;
    HostService& host;
    Clock& clock;
};

// The home window. A session started there is shown by `openSession`.
QWidget* makeHomeWindow(const WindowParts& parts, std::function<void(QUuid)> openSession);
// The window of one viewer session; it goes before the session does.
QWidget* makeSessionWindow(const WindowParts& parts, ViewerSession& session);

}  // namespace ov::app
