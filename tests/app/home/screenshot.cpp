/*
 * Renders a widget into an image, saves it as a PNG among the test artefacts and returns it.
 */
#include <QDir>

#include "tests/app/home/home_test_support.hpp"

namespace ov::app {

QImage screenshot(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage();
    QDir().mkpath(QStringLiteral(OV_HOME_ARTEFACT_DIR));
    image.save(QStringLiteral(OV_HOME_ARTEFACT_DIR "/%1.png").arg(name));
    return image;
}

}  // namespace ov::app
