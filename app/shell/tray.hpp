#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include "app/shell/tray_menu.hpp"

namespace ov::app {

// The program's item in the desktop's tray, with its menu; its symbol and
// tooltip follow the host's state. Clicking the item opens the home window
// as the menu's entry does. Shown from creation.
class Tray : public QObject {
    Q_OBJECT

public:
    Tray(HostService& host, Updates& updates, TrayCommands commands, QObject* parent = nullptr);
    ~Tray() override;

    QSystemTrayIcon& icon() { return icon_; }
    TrayMenu& menu() { return menu_; }
    // The symbol the item shows now.
    const QString& symbolName() const { return symbolName_; }

private:
    void sync();

    HostService& host_;
    TrayMenu menu_;
    QSystemTrayIcon icon_;
    QString symbolName_;
};

}  // namespace ov::app
