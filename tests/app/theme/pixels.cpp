/*
 * Turns a widget into an image that tests can probe pixel by pixel, and supplies the colour
 * blending and comparison those probes need.
 */
#include "pixels.hpp"

#include <QDir>
#include <QLayout>
#include <QWidget>

#include <cstdlib>
#include <ostream>

namespace ov::app::testing {

QImage render(QWidget& widget, const QString& name) {
    // A widget that was never shown may be neither polished nor laid out. Doing both first gives
    // the children their final geometry, which callers read afterwards.
    widget.ensurePolished();
    if (widget.layout() != nullptr) widget.layout()->activate();
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // QImage::save() does not create directories; mkpath() also succeeds when the path exists.
    QDir().mkpath(QStringLiteral(OV_THEME_ARTEFACT_DIR));
    image.save(QStringLiteral(OV_THEME_ARTEFACT_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

QColor blend(const QColor& top, const QColor& over) {
    const qreal a = top.alphaF();
    // With alpha 0.85, a channel of 0 over 255 gives 0 × 0.85 + 255 × 0.15 = 38.25, rounded to 38.
    // The alpha of the lower colour is ignored, so it has to be opaque.
    const auto mix = [a](int t, int o) { return qRound(t * a + o * (1 - a)); };
    return QColor(mix(top.red(), over.red()), mix(top.green(), over.green()), mix(top.blue(), over.blue()));
}

bool near(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace ov::app::testing

// Placed in the global namespace because QColor is there, and GoogleTest finds PrintTo through the
// argument's namespace.
void PrintTo(const QColor& colour, std::ostream* out) {
    *out << colour.name(QColor::HexArgb).toStdString();
}
