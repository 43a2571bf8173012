/*
 * Maps each text style to a pixel size and weight and builds the font from them. The styles and
 * the free-size fonts share one builder, so they use the same face.
 */
#include "app/theme/fonts.hpp"

#include <QApplication>

namespace ov::app {
namespace {

struct StyleMetrics {
    qreal pixelSize;
    QFont::Weight weight;
};

StyleMetrics metricsOf(TextStyle style) {
    switch (style) {
        case TextStyle::Title:
            return {22, QFont::Normal};
        case TextStyle::Title2:
            return {17, QFont::Normal};
        case TextStyle::Title3:
            return {15, QFont::Normal};
        case TextStyle::Headline:
            return {13, QFont::Bold};
        case TextStyle::Body:
            return {13, QFont::Normal};
        case TextStyle::Callout:
            return {12, QFont::Normal};
        case TextStyle::Caption:
            return {10, QFont::Normal};
        case TextStyle::Caption2:
            return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumerators; without a default case the compiler can
    // warn when a new style has no entry.
    return {13, QFont::Normal};
}

}  // namespace

QFont systemFont(qreal pixelSize, QFont::Weight weight) {
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setStyleHint(QFont::SansSerif);
    // Pixel sizes are whole numbers in QFont, so 12.5 becomes 13.
    face.setPixelSize(qRound(pixelSize));
    face.setWeight(weight);
    return face;
}

QFont font(TextStyle style) {
    const StyleMetrics metrics = metricsOf(style);
    return systemFont(metrics.pixelSize, metrics.weight);
}

void installApplicationFont() {
    QApplication::setFont(font(TextStyle::Body));
}

}  // namespace ov::app
