#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QTimer>

#include <memory>

#include "app/account/host_service_permissions.hpp"
#include "app/core/clock.hpp"
#include "app/home/host_status.hpp"
#include "app/host/host_panels_relay.hpp"
#include "app/host/host_service.hpp"
#include "app/model/app_model.hpp"
#include "app/settings/autostart_entry.hpp"
#include "app/settings/settings_adapters.hpp"
#include "app/settings/update_dialogs.hpp"
#include "app/settings/updates.hpp"
#include "app/shell/demo_mode.hpp"
#include "app/shell/scenes.hpp"
#include "app/shell/tray.hpp"

namespace ov::app {

// The running program: the one place where the production objects are made
// and wired (web client, keychain, host service, viewer sessions, model,
// windows, tray). Made after the QApplication, on the main thread.
class Application : public QObject {
    Q_OBJECT

public:
    // The longest a quit waits for a connected viewer to be let go.
    static constexpr std::chrono::milliseconds quitGrace{1000};

    // `settings` holds the user's defaults and outlives this object.
    Application(const DemoMode& demo, QSettings& settings, QObject* parent = nullptr);
    // The same as a copy built as `build` says: this computer registers and
    // reports with its version, and out of demo mode its update feed is
    // looked at.
    Application(const DemoMode& demo, QSettings& settings, const BuildInfo& build, QObject* parent = nullptr);
    // Closes the windows (ending their sessions) and stops the host first.
    ~Application() override;

    // Shows the home window and, when the desktop has a tray, the tray item;
    // without one, the home window offers the tray menu's own commands.
    // Then starts the model once.
    void launch();
    // Ends a connected viewer's session (waiting for it at most `quitGrace`),
    // closes every window and session, stops the host, then leaves the event loop.
    void quit();

    AppModel& model() { return *model_; }
    HostService& host() { return *host_; }
    Scenes& scenes() { return *scenes_; }
    Updates& updates() { return updates_; }
    // None when the desktop has no tray.
    Tray* tray() { return tray_.get(); }

private:
    // What the program's own commands do, wherever they are offered.
    AppCommands appCommands();
    void finishQuit();

    const DemoMode demo_;
    QSettings& settings_;
    std::shared_ptr<Clock> clock_;
    QNetworkAccessManager network_;
    UpdateDialogs updateDialogs_;
    Updates updates_;
    std::shared_ptr<services::Keychain> keychain_;
    std::shared_ptr<HostPanelsRelay> panels_ = std::make_shared<HostPanelsRelay>();
    std::unique_ptr<HostService> host_;
    // Owns the host service's adapter: it goes before the host service.
    std::unique_ptr<AppModel> model_;
    HostSettingsOf<HostService> hostSettings_;
    ServerSettingOf<AppModel> serverSetting_;
    HostStatusOf<HostService> hostStatus_;
    HostServicePermissions permissions_;
    AutostartEntry loginItem_;
    std::unique_ptr<Scenes> scenes_;
    std::unique_ptr<Tray> tray_;
    QTimer quitGraceTimer_;
    bool launched_ = false;
    bool quitting_ = false;
};

}  // namespace ov::app
