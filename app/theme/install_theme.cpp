#include "app/theme/install_theme.h"

#include "app/theme/appearance_follower.h"
#include "app/theme/fonts.h"
#include "app/theme/symbols.h"

#include <QApplication>
#include <QDBusConnection>

namespace ov::app {

AppearanceFollower* installTheme(QApplication& application) {
    installSymbolTheme();
    installApplicationFont();
    return new AppearanceFollower(QDBusConnection::sessionBus(), &application);
}

}  // namespace ov::app
