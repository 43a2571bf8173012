#include "app/shell/appearance.hpp"

#include <QApplication>

#include "app/shell/demo_mode.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/install_theme.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {

void installAppearance(QApplication& application, const DemoMode& demo) {
    if (!demo.enabled || !demo.appearance) {
        installTheme(application);
        return;
    }
    installSymbolTheme();
    installApplicationFont();
    QApplication::setPalette(paletteFor(*demo.appearance));
}

}  // namespace ov::app
