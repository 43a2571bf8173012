/*
 * Builds the program's long-lived objects, connects them and runs its start and end. The
 * constructor wires host, model, updates and windows together, and launch() opens the home window,
 * sets up a tray where there is one and starts the model. Quitting takes two steps: quit() asks
 * the host to end its session, and finishQuit() closes everything once sharing has stopped or the
 * grace time is over.
 */
#include "app/shell/application.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QHostInfo>
#include <QSystemTrayIcon>

#include <qcoro/qcorotask.h>

#include "app/core/boot_clock.hpp"
#include "app/panels/floating_panels.hpp"
#include "app/settings/build_info.hpp"
#include "app/shell/host_service_adapter.hpp"
#include "app/shell/unavailable_keychain.hpp"
#include "app/shell/viewer_session_adapter.hpp"
#include "bindings/core_functions.hpp"
#include "services/keychain/secret_service_keychain.hpp"

namespace ov::app {
namespace {

std::shared_ptr<services::Keychain> keychainFor(const DemoMode& demo) {
    if (demo.enabled) return std::make_shared<UnavailableKeychain>();
    return std::make_shared<services::SecretServiceKeychain>();
}

// What the update checks may look at in this run: demo mode reaches no
// network, so it has no feed.
BuildInfo updatableIn(const DemoMode& demo, BuildInfo build) {
    // `build` is a copy, so the version shown elsewhere is unaffected. Without a feed address
    // Updates::isEnabled is false and no updater is made.
    if (demo.enabled) build.feedAddress.reset();
    return build;
}

}  // namespace

Application::Application(const DemoMode& demo, QSettings& settings, QObject* parent)
    : Application(demo, settings, BuildInfo::current(), parent) {}

// C++ initialises members in the order the class declares them, not the order written here. Many
// take references or pointers to others, such as the model's adapter to *host_, so a declaration
// moved ahead of what it uses would read an object that does not exist yet.
Application::Application(const DemoMode& demo, QSettings& settings, const BuildInfo& build, QObject* parent)
    : QObject(parent),
      demo_(demo),
      settings_(settings),
      clock_(std::make_shared<BootClock>()),
      updates_(updatableIn(demo, build), &network_, &settings_, &updateDialogs_),
      keychain_(keychainFor(demo)),
      host_(std::make_unique<HostService>(HostServiceParts{.clock = *clock_,
                                                           .settings = settings_,
                                                           .keychain = keychain_,
                                                           .clipboard = *QGuiApplication::clipboard(),
                                                           .panels = panels_,
                                                           .appVersion = Updates::version(build)})),
      model_(std::make_unique<AppModel>(AppModelDependencies{
          .settings = settings_,
          .clock = *clock_,
          .keychain = keychain_,
          .makeWebClient =
              [this](QUrl base, std::optional<QString> token) {
                  // Runs whenever the model asks for a client, after this constructor too, so
                  // network_ has to live as long as the clients made here.
                  return std::make_shared<services::RemoteAPI>(network_, std::move(base), std::move(token));
              },
          .host = std::make_unique<HostServiceAdapter>(*host_),
          .makeSession = viewerSessionFactory(ViewerSessionServices{
              .clock = clock_, .clipboard = QGuiApplication::clipboard(), .demo = demo.viewer()}),
          .computerName = QHostInfo::localHostName(),
          .appVersion = build.versionText(),
          .demo = demo.enabled,
      })),
      hostSettings_(host_.get()),
      serverSetting_(model_.get()),
      hostStatus_(host_.get()),
      permissions_(*host_),
      loginItem_(AutostartEntry::forThisProgram()),
      scenes_(std::make_unique<Scenes>(WindowParts{.model = *model_,
                                                   .host = *host_,
                                                   .hostStatus = hostStatus_,
                                                   .permissions = permissions_,
                                                   .settings = settings_,
                                                   .clock = *clock_,
                                                   .demoSession = demo.openSession},
                                       SettingsWindow::Parts{
                                           .host = &hostSettings_,
                                           .server = &serverSetting_,
                                           .loginItem = &loginItem_,
                                           .updates = &updates_,
                                           .appVersion = Updates::version(build),
                                           .coreVersion = QString::fromStdString(bindings::coreVersion()),
                                       })) {
    // The host is built with panels_ and FloatingPanels needs the host, so the real panels can be
    // put in only once both exist.
    panels_->install(std::make_shared<FloatingPanels>(*host_));
    quitGraceTimer_.setSingleShot(true);
    connect(&quitGraceTimer_, &QTimer::timeout, this, &Application::finishQuit);
}

// Users go before what they use: the tray and the windows hold references to the host, and the
// model owns an adapter to it, so the host is released after them.
Application::~Application() {
    tray_.reset();
    scenes_.reset();
    host_->stop();
    model_.reset();
    host_.reset();
}

void Application::launch() {
    if (launched_) return;
    launched_ = true;
    const bool hasTray = QSystemTrayIcon::isSystemTrayAvailable();
    // Without a tray the home window is where the commands can be reached, so they are handed over
    // before it opens.
    if (!hasTray)
        scenes_->offerCommandsAtHome([this](QMenu& menu) { addAppCommands(menu, updates_, appCommands()); });
    scenes_->openHome();
    if (hasTray) {
        tray_ = std::make_unique<Tray>(
            *host_, updates_,
            TrayCommands{.openHome = [this] { scenes_->openHome(); }, .app = appCommands()});
    }
    // With a tray the program lives on without windows; without one, closing
    // the last window quits too, as the Quit entry does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own exit on the last window is off, so this route passes through quit() and the host
    // can end its session first.
    if (!tray_) connect(qApp, &QGuiApplication::lastWindowClosed, this, &Application::quit);
    // QCoro runs the coroutine up to its first wait right here; dropping the task object at the
    // end of launch() does not cancel the rest.
    [[maybe_unused]] QCoro::Task<> starting = model_->start();
}

AppCommands Application::appCommands() {
    return {.openSettings = [this] { scenes_->openSettings(); },
            .quit =
                [this] {
                    // After the menu's own handling: the quit takes the menu down.
                    QMetaObject::invokeMethod(this, &Application::quit, Qt::QueuedConnection);
                }};
}

void Application::quit() {
    // Further requests are ignored, among them the one lastWindowClosed can raise when finishQuit
    // closes the windows.
    if (quitting_) return;
    quitting_ = true;
    host_->endSessionForQuit();
    // With nothing shared there is nothing to wait for. Otherwise whichever comes first, a state
    // without sharing or the grace timer, finishes the quit, so a session that does not end cannot
    // hold the program open.
    if (!host_->state().isSharing()) return finishQuit();
    connect(host_.get(), &HostService::stateChanged, this, [this] {
        if (!host_->state().isSharing()) finishQuit();
    });
    quitGraceTimer_.start(quitGrace);
}

void Application::finishQuit() {
    // Stopping the timer and dropping the state connection keeps the other trigger from running
    // this a second time, for instance when host_->stop() changes the state.
    quitGraceTimer_.stop();
    disconnect(host_.get(), &HostService::stateChanged, this, nullptr);
    tray_.reset();
    scenes_->closeAll();
    host_->stop();
    QCoreApplication::quit();
}

}  // namespace ov::app
