#pragma once

#include <QKeySequence>

#include <functional>

#include "app/settings/updates.hpp"

class QAction;
class QMenu;

namespace ov::app {

// What the program's own commands do.
struct AppCommands {
    std::function<void()> openSettings;
    std::function<void()> quit;
};

// The entries of the program's own commands in a menu.
struct AppCommandActions {
    QAction* settings;
    QAction* checkForUpdates;
    QAction* quit;
};

// Adds the entry `key`, looked up through L, with its shortcut; choosing it
// runs `run`.
QAction* addCommand(QMenu& menu, const char* key, const QKeySequence& shortcut, std::function<void()> run);

// Adds the program's own commands to `menu`: "Ajustes…" (Ctrl+,), "Buscar
// actualizaciones…", a separator and "Salir de Orvane" (Ctrl+Q). The tray
// menu ends with them; on a desktop without a tray the home window offers
// them. `updates` must outlive the menu.
AppCommandActions addAppCommands(QMenu& menu, Updates& updates, AppCommands commands);

}  // namespace ov::app
