#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>

#include "app/settings/settings_window.hpp"
#include "app/shell/windows.hpp"

namespace ov::app {

// The program's windows: the single home window, one window per viewer
// session and the settings window. The home and settings windows are made
// when first opened and only hidden when closed; a session window is
// destroyed when closed, and its session with it.
class Scenes : public QObject {
    Q_OBJECT

public:
    Scenes(WindowParts windows, SettingsWindow::Parts settings, QObject* parent = nullptr);
    // Closes every window first.
    ~Scenes() override;

    // The home window made after this offers the program's own commands,
    // as `fill` puts them in a menu.
    void offerCommandsAtHome(std::function<void(QMenu&)> fill);
    // Shows the home window in front.
    void openHome();
    // Shows the window of the model's session `id`, making it the first
    // time; a session the model does not have gets no window.
    void openSession(const QUuid& id);
    void openSettings();
    // Destroys the session windows and ends their sessions, then the other windows.
    void closeAll();

    QWidget* home() const { return home_; }
    QWidget* settings() const { return settings_; }
    QWidget* sessionWindow(const QUuid& id) const;

private:
    static void bringToFront(QWidget& window);

    WindowParts windows_;
    SettingsWindow::Parts settingsParts_;
    QPointer<QWidget> home_;
    QPointer<QWidget> settings_;
    std::map<QUuid, QPointer<QWidget>> sessions_;
};

}  // namespace ov::app
