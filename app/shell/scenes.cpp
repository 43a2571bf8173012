#include "app/shell/scenes.hpp"

#include "app/screen_fit/screen_fit.hpp"
#include "app/shell/viewer_session_adapter.hpp"

namespace ov::app {

Scenes::Scenes(WindowParts windows, SettingsWindow::Parts settings, QObject* parent)
    : QObject(parent), windows_(windows), settingsParts_(std::move(settings)) {}

Scenes::~Scenes() {
    closeAll();
}

void Scenes::offerCommandsAtHome(std::function<void(QMenu&)> fill) {
    windows_.homeCommands = std::move(fill);
}

void Scenes::openHome() {
    if (!home_) home_ = makeHomeWindow(windows_, [this](const QUuid& id) { openSession(id); });
    bringToFront(*home_);
}

void Scenes::openSession(const QUuid& id) {
    if (QWidget* open = sessionWindow(id)) return bringToFront(*open);
    ViewerSession* session = viewerSession(windows_.model, id);
    if (session == nullptr) return;
    QWidget* window = makeSessionWindow(windows_, *session);
    window->setAttribute(Qt::WA_DeleteOnClose);
    sessions_[id] = window;
    // Whatever ends the window ends the session; the model forgets it then.
    // The window is half gone when it says so, and still connected to the
    // session: the session is closed once the window is gone altogether.
    connect(window, &QObject::destroyed, this, [this, id] {
        sessions_.erase(id);
        QMetaObject::invokeMethod(
            this, [this, id] { windows_.model.closeSession(id); }, Qt::QueuedConnection);
    });
    bringToFront(*window);
}

void Scenes::openSettings() {
    if (!settings_) {
        settings_ = new SettingsWindow(settingsParts_);
        keepOnScreen(*settings_);
    }
    bringToFront(*settings_);
}

void Scenes::closeAll() {
    while (!sessions_.empty()) {
        const auto [id, window] = *sessions_.begin();
        sessions_.erase(id);
        delete window.get();
        windows_.model.closeSession(id);
    }
    delete home_;
    delete settings_;
}

QWidget* Scenes::sessionWindow(const QUuid& id) const {
    const auto found = sessions_.find(id);
    return found != sessions_.end() ? found->second.get() : nullptr;
}

void Scenes::bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace ov::app
