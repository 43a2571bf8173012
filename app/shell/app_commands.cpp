/*
 * Fills a menu with the program's own commands in a fixed order. addCommand wraps a callback in an
 * action, while the update entry comes ready made from checkForUpdatesAction and is added here.
 */
#include "app/shell/app_commands.hpp"

#include <QAction>
#include <QMenu>

#include "app/settings/check_for_updates_action.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

QAction* addCommand(QMenu& menu, const char* key, const QKeySequence& shortcut, std::function<void()> run) {
    QAction* action = menu.addAction(kit::L(QString::fromUtf8(key)));
    action->setShortcut(shortcut);
    // With the menu as context, the connection and the callback it holds end with the menu. An
    // empty callback makes the entry do nothing.
    QObject::connect(action, &QAction::triggered, &menu, [run = std::move(run)] {
        if (run) run();
    });
    return action;
}

AppCommandActions addAppCommands(QMenu& menu, Updates& updates, AppCommands commands) {
    AppCommandActions actions{};
    actions.settings = addCommand(menu, "Ajustes…", QKeySequence(Qt::CTRL | Qt::Key_Comma),
                                  std::move(commands.openSettings));
    actions.checkForUpdates = checkForUpdatesAction(updates, &menu);
    menu.addAction(actions.checkForUpdates);
    menu.addSeparator();
    actions.quit =
        addCommand(menu, "Salir de Orvane", QKeySequence(Qt::CTRL | Qt::Key_Q), std::move(commands.quit));
    return actions;
}

}  // namespace ov::app
