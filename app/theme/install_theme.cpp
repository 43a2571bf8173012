/*
 * Runs the theme's set-up steps on a live QApplication: the font is set on it and the follower
 * becomes its child.
 */
#include "app/theme/install_theme.hpp"

#include "app/theme/appearance_follower.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/symbols.hpp"

#include <QApplication>
#include <QDBusConnection>

namespace ov::app {

AppearanceFollower* installTheme(QApplication& application) {
    installSymbolTheme();
    installApplicationFont();
    return new AppearanceFollower(QDBusConnection::sessionBus(), &application);
}

}  // namespace ov::app
