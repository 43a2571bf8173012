#include "app/shell/tray.hpp"

#include "app/shell/tray_texts.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {

Tray::Tray(HostService& host, Updates& updates, TrayCommands commands, QObject* parent)
    : QObject(parent), host_(host), menu_(host, updates, commands) {
    icon_.setContextMenu(&menu_);
    // A click on the item, as Linux desktops pass it on, brings the home
    // window forward; the menu stays on the other button.
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [openHome = std::move(commands.openHome)](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && openHome) openHome();
            });
    connect(&host_, &HostService::stateChanged, this, &Tray::sync);
    connect(&host_, &HostService::remoteIDChanged, this, &Tray::sync);
    sync();
    icon_.show();
}

Tray::~Tray() {
    icon_.hide();
    icon_.setContextMenu(nullptr);
}

void Tray::sync() {
    symbolName_ = traySymbol(host_.state());
    icon_.setIcon(symbol(symbolName_));
    icon_.setToolTip(QStringLiteral("Orvane\n%1\n%2")
                         .arg(trayNumberLine(host_.remoteID()), trayStatusLine(host_.state())));
}

}  // namespace ov::app
