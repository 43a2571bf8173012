#pragma once

#include <QMenu>

#include <functional>

#include "app/host/host_service.hpp"
#include "app/settings/updates.hpp"
#include "app/shell/app_commands.hpp"

class QAction;

namespace ov::app {

// What the tray menu's application entries do.
struct TrayCommands {
    std::function<void()> openHome;
    AppCommands app;
};

// The tray item's menu: this computer's number and state, whether its sound
// is being sent, then copying the number, ending a viewer's session and
// allowing control, then opening the home and settings windows, looking for
// updates and quitting. It reads everything from the host service and
// follows its changes. `host` and `updates` must outlive the menu.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    TrayMenu(HostService& host, Updates& updates, TrayCommands commands, QWidget* parent = nullptr);

    QAction* numberLine() const { return number_; }
    QAction* statusLine() const { return status_; }
    QAction* audioLine() const { return audio_; }
    QAction* copyNumberAction() const { return copy_; }
    QAction* disconnectAction() const { return disconnect_; }
    QAction* allowControlAction() const { return allowControl_; }
    QAction* openHomeAction() const { return openHome_; }
    QAction* settingsAction() const { return settings_; }
    QAction* checkForUpdatesAction() const { return checkForUpdates_; }
    QAction* quitAction() const { return quit_; }

private:
    QAction* addLine();
    void copyNumber();
    void disconnectViewer();
    void sync();

    HostService& host_;

    QAction* number_;
    QAction* status_;
    QAction* audio_;
    QAction* copy_;
    QAction* disconnect_;
    QAction* allowControl_;
    QAction* openHome_;
    QAction* settings_;
    QAction* checkForUpdates_;
    QAction* quit_;
};

}  // namespace ov::app
