#pragma once

#include <QAction>

#include "app/settings/updates.hpp"

namespace ov::app {

// The "Buscar actualizaciones…" command of the application's menus: enabled
// only while a check can start; each time it is chosen it starts one check
// the user asked for. `updates` must outlive the action.
QAction* checkForUpdatesAction(Updates& updates, QObject* parent);

}  // namespace ov::app
