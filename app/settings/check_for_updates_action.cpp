/*
 * Builds a menu action whose enabled state is read once at creation and again on each
 * canCheckChanged, while choosing it calls checkForUpdates directly.
 */
#include "app/settings/check_for_updates_action.hpp"

#include "kit/l10n/localisation.hpp"

namespace ov::app {

QAction* checkForUpdatesAction(Updates& updates, QObject* parent) {
    auto* action = new QAction(kit::L(QStringLiteral("Buscar actualizaciones…")), parent);
    action->setEnabled(updates.canCheck());
    // Having the action as context ends this connection with it.
    QObject::connect(&updates, &Updates::canCheckChanged, action,
                     [action, &updates] { action->setEnabled(updates.canCheck()); });
    QObject::connect(action, &QAction::triggered, &updates, &Updates::checkForUpdates);
    return action;
}

}  // namespace ov::app
