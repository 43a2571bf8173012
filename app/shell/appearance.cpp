/*
 * Sets fonts, symbols and palette at startup, and draws the program's icon in code instead of
 * loading image files.
 */
#include "app/shell/appearance.hpp"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include "app/shell/demo_mode.hpp"
#include "app/theme/app_logo.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/install_theme.hpp"
#include "app/theme/symbols.hpp"

namespace ov::app {

void installAppearance(QApplication& application, const DemoMode& demo) {
    if (!demo.enabled || !demo.appearance) {
        installTheme(application);
        return;
    }
    // A forced appearance sets the palette once from the demo's choice and bypasses installTheme.
    installSymbolTheme();
    installApplicationFont();
    QApplication::setPalette(paletteFor(*demo.appearance));
}

QIcon applicationIcon() {
    QIcon icon;
    // Each size is painted on its own, so small icons are not scaled down from a large one.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        AppLogo::paint(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace ov::app
