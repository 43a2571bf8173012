/*
 * Draws the logo from fractions of the square's side, so one set of proportions serves every size.
 * The static paint does the drawing and can be used with any painter; the widget only fixes its
 * size and calls it. Shapes are painted back to front.
 */
#include "app/theme/app_logo.hpp"

#include "app/theme/brand.hpp"

#include <QPainter>
#include <QtMath>

namespace ov::app {
namespace {

// A rectangle of the given size whose centre lies `offset` from `centre`.
QRectF centred(const QPointF& centre, const QPointF& offset, qreal width, qreal height) {
    return {centre.x() + offset.x() - width / 2, centre.y() + offset.y() - height / 2, width, height};
}

}  // namespace

AppLogo::AppLogo(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
    // A fractional size rounds the widget up: 22.5 gives 23 pixels, while the mark is still drawn
    // 22.5 wide.
    const int side = qCeil(size);
    setFixedSize(side, side);
}

void AppLogo::paint(QPainter& painter, const QRectF& square) {
    const qreal s = square.width();
    if (s <= 0) return;
    const QPointF centre = square.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Tile.
    painter.setBrush(Brand::accent());
    painter.drawRoundedRect(square, 0.24 * s, 0.24 * s);

    // Screen: an outline lying inside its frame.
    const qreal line = 0.07 * s;
    const QRectF screen = centred(centre, {0, -0.04 * s}, 0.56 * s, 0.38 * s);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, line));
    // A pen straddles its path, so the path moves in by half the line. At s = 100 the 56 × 38
    // frame and 7 wide line give a 49 × 31 path with radius 3.5, whose outer edge meets the frame
    // with radius 7.
    painter.drawRoundedRect(screen.adjusted(line / 2, line / 2, -line / 2, -line / 2), 0.07 * s - line / 2,
                            0.07 * s - line / 2);
    painter.setPen(Qt::NoPen);

    // Stand: a capsule.
    const QRectF stand = centred(centre, {0, 0.27 * s}, 0.2 * s, 0.065 * s);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(stand, stand.height() / 2, stand.height() / 2);

    // Dot over the screen's upper right corner.
    painter.setBrush(Brand::signal());
    // Drawn last so that it covers the outline's corner.
    painter.drawEllipse(centred(centre, {0.19 * s, -0.19 * s}, 0.25 * s, 0.25 * s));
    painter.restore();
}

void AppLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, size_, size_));
}

}  // namespace ov::app
