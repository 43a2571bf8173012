// The one place that chooses which window classes the program shows.
#include "app/shell/windows.hpp"

#include <QMenu>

#include "app/account/account_promo.hpp"
#include "app/account/account_sheet.hpp"
#include "app/account/claim_banner.hpp"
#include "app/account/my_devices_section.hpp"
#include "app/account/permissions_banner.hpp"
#include "app/home/home_window.hpp"
#include "app/screen_fit/screen_fit.hpp"
#include "app/session_tools/download_notice_view.hpp"
#include "app/session_tools/file_browser_sheet.hpp"
#include "app/session_tools/session_toolbar.hpp"
#include "app/session_tools/transfer_progress_view.hpp"
#include "app/session_window/session_status_group.hpp"
#include "app/session_window/session_window.hpp"
#include "app/shell/viewer_session_adapter.hpp"

namespace ov::app {

// The connected lambdas keep references to the model and the settings, so both must outlive the
// window. `parts` itself is needed only during this call.
QWidget* makeHomeWindow(const WindowParts& parts, std::function<void(QUuid)> openSession) {
    auto* home = new HomeWindow(parts.model, parts.hostStatus, parts.clock);
    keepOnScreen(*home);
    QObject::connect(home, &HomeWindow::sessionWindowRequested, home, openSession);
    AppModel& model = parts.model;
    // The lambda captures the model rather than `parts`, whose lifetime may end with the call. The
    // session is looked up by id when the signal arrives, so a request for one that has gone does
    // nothing.
    QObject::connect(home, &HomeWindow::sessionWindowFitRequested, home, [&model](const QUuid& id) {
        if (ViewerSession* session = viewerSession(model, id)) session->fitWindowToRemote();
    });

    QSettings& settings = parts.settings;
    // Shared by the window's own sign-in request and the promo below. Each call makes a new sheet,
    // which deletes itself when closed.
    const auto signIn = [home, &model, &settings] {
        auto* sheet = new AccountSheet(model, settings, home);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        keepOnScreen(*sheet);
        sheet->open();
    };
    QObject::connect(home, &HomeWindow::signInRequested, home, signIn);

    auto* devices = new MyDevicesSection(model, openSession);
    // With `devices` as the receiver, the connection ends when that section is destroyed, even if
    // the host lives on.
    QObject::connect(&parts.host, &HostService::remoteIDChanged, devices,
                     &MyDevicesSection::thisComputerChanged);
    home->setBanners(new PermissionsBanner(parts.permissions), new ClaimBanner(model));
    home->setAccountSections(devices, new AccountPromo(signIn));
    if (parts.demoSession) home->setDemoSession(*parts.demoSession);
    if (parts.homeCommands) {
        auto* commands = new QMenu;
        // The menu is filled before the window receives it.
        parts.homeCommands(*commands);
        home->setCommandsMenu(commands);
    }
    return home;
}

namespace {

// The rows of a session's file status area.
FileStatusRows transferRows() {
    return {
        .progress =
            [](const FileTransfer& transfer, TransferDirection direction, std::function<void()> cancel) {
                return new TransferProgressView(transfer, direction, std::move(cancel));
            },
        .updateProgress =
            [](QWidget* row, const FileTransfer& transfer) {
                // Rows come back as plain widgets, so the cast finds the progress view again; a
                // row of another class is left alone.
                if (auto* view = qobject_cast<TransferProgressView*>(row)) view->setTransfer(transfer);
            },
        .downloadNotice = [](const DownloadNotice& notice,
                             ViewerSession& session) { return new DownloadNoticeView(notice, session); },
    };
}

// The session's file browser is open while the session asks for it.
void followFileBrowser(SessionWindow& window, ViewerSession& session) {
    // The signal tells only that the flag changed, so the flag is read here. The search among the
    // window's children keeps a repeated signal from opening a second browser over the first. When
    // the flag is false this returns without touching an open browser.
    if (!session.showFileBrowser() || window.findChild<FileBrowserSheet*>()) return;
    auto* browser = new FileBrowserSheet(session, &window);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    keepOnScreen(*browser);
    browser->open();
}

}  // namespace

// The window, its toolbar and the lambda below all use `session` by reference, which is why the
// window has to go first.
QWidget* makeSessionWindow(const WindowParts&, ViewerSession& session) {
    auto* window = new SessionWindow(session, transferRows());
    keepOnScreen(*window);
    auto* toolbar = new SessionToolbar(
        session, [window] { window->close(); }, window);
    toolbar->addStatusItem(new SessionStatusGroup(session));
    window->addToolBar(toolbar);
    // Using the window as context drops the connection with it, so the captured pointer is not
    // used after the window is destroyed.
    QObject::connect(&session, &ViewerSession::showFileBrowserChanged, window,
                     [window, &session] { followFileBrowser(*window, session); });
    return window;
}

}  // namespace ov::app
