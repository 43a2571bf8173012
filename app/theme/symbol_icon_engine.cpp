/*
 * Renders an icon by using the theme image only as a shape and flooding it with one colour, then
 * cutting a badge and a slash into the result. Both ways of drawing go through render(), which
 * works in device pixels. Since the colour is looked up at each render, an untinted symbol takes
 * the application palette of that moment.
 */
#include "app/theme/symbol_icon_engine.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace ov::app {
namespace {

// The theme icon as a coverage mask: every pixel it touches, in `colour`.
QImage tintedIcon(const QString& name, const QSize& pixels, const QColor& colour) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QIcon::fromTheme(name).paint(&painter, image.rect());
    // SourceIn keeps the alpha already in the image and replaces its colour, so the icon's soft
    // edges survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

void drawSlash(QImage& image, const QColor& colour) {
    // The measures are shares of the shorter side. At 20 pixels the line runs from 2.4 to 17.6,
    // the cleared band is 4 wide and the stroke 1.8, which leaves a gap of 1.1 on each side.
    const qreal side = std::min(image.width(), image.height());
    const QLineF stroke(QPointF(side * 0.12, side * 0.12), QPointF(side * 0.88, side * 0.88));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A clear gap on either side keeps the stroke readable over the icon.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, side * 0.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(stroke);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(colour, side * 0.09, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(stroke);
}

void drawBadge(QImage& image, const QString& badgeIcon, const QColor& colour) {
    const int side = std::min(image.width(), image.height());
    const int badgeSide = static_cast<int>(std::lround(side * 0.6));
    // Sits flush with the lower right corner: in a 20 pixel square the badge is 12 wide and starts
    // at 8.
    const QRect badge(image.width() - badgeSide, image.height() - badgeSide, badgeSide, badgeSide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Clears a disc slightly larger than the badge, 1.2 pixels more on each side at 20 pixels, to
    // set it off from the icon.
    painter.drawEllipse(QRectF(badge).adjusted(-side * 0.06, -side * 0.06, side * 0.06, side * 0.06));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(badge, tintedIcon(badgeIcon, badge.size(), colour));
}

}  // namespace

SymbolIconEngine::SymbolIconEngine(QString iconName, SymbolDecoration decoration, std::optional<QColor> tint)
    : iconName_(std::move(iconName)), decoration_(std::move(decoration)), tint_(std::move(tint)) {}

QColor SymbolIconEngine::colourFor(QIcon::Mode mode) const {
    // A tint gives way when disabled, so a tinted symbol still greys out.
    if (tint_ && mode != QIcon::Disabled) return *tint_;
    const QPalette palette = QGuiApplication::palette();
    if (mode == QIcon::Disabled) return palette.color(QPalette::Disabled, QPalette::WindowText);
    if (mode == QIcon::Selected) return palette.color(QPalette::HighlightedText);
    return palette.color(QPalette::WindowText);
}

QImage SymbolIconEngine::render(const QSize& size, qreal devicePixelRatio, QIcon::Mode mode) const {
    // A size of 16 at ratio 2 is drawn on 32 pixels.
    const QSize pixels = size * devicePixelRatio;
    if (pixels.isEmpty()) return {};
    const QColor colour = colourFor(mode);
    QImage image = tintedIcon(iconName_, pixels, colour);
    if (!decoration_.badgeIcon.isEmpty()) drawBadge(image, decoration_.badgeIcon, colour);
    // Comes last, so the stroke also cuts across the badge.
    if (decoration_.slash) drawSlash(image, colour);
    // Set after drawing, because the helpers measure in raw pixels and a ratio set earlier would
    // scale their painters.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) {
    const QImage image = render(rect.size(), painter->device()->devicePixelRatioF(), mode);
    if (!image.isNull()) painter->drawImage(rect, image);
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    return QPixmap::fromImage(render(size, 1.0, mode));
}

QIconEngine* SymbolIconEngine::clone() const {
    return new SymbolIconEngine(*this);
}

QString SymbolIconEngine::key() const {
    return QStringLiteral("OrvaneSymbol");
}

bool SymbolIconEngine::isNull() {
    return !QIcon::hasThemeIcon(iconName_);
}

}  // namespace ov::app
