/*
 * Works out where a panel's top-left corner goes from the usable area and the panel's size; the
 * two top-right panels share one helper and differ in their distance from the top.
 */
#include "app/panels/panel_positions.hpp"

#include <QRectF>

#include <cmath>

namespace ov::app {
namespace {

constexpr qreal incomingAboveCentre = 80;
constexpr int rightMargin = 16;
constexpr int sharingTop = 12;
constexpr int receivedFilesTop = 76;

// The area's right edge as a coordinate past its last pixel, as its width counts it.
int rightEdge(const QRect& available) {
    return available.x() + available.width();
}

QPoint topRight(const QRect& available, const QSize& size, int top) {
    // A 300 px wide panel on an area from x = 0 to 1920 starts at 1920 - 300 - 16 = 1604.
    return {rightEdge(available) - size.width() - rightMargin, available.y() + top};
}

}  // namespace

QPoint incomingPosition(const QRect& available, const QSize& size) {
    // The floating-point rectangle keeps the exact centre, and halves are rounded down at the end,
    // also at negative coordinates. A 430 x 201 panel on a 1920 x 1080 area at 0,0 gets x = 960 -
    // 215 = 745 and y = 540 - 100.5 - 80 = 359.5, so 359.
    const QRectF area(available);
    const qreal x = area.center().x() - size.width() * 0.5;
    const qreal y = area.center().y() - size.height() * 0.5 - incomingAboveCentre;
    return {int(std::floor(x)), int(std::floor(y))};
}

QPoint sharingPosition(const QRect& available, const QSize& size) {
    return topRight(available, size, sharingTop);
}

QPoint receivedFilesPosition(const QRect& available, const QSize& size) {
    return topRight(available, size, receivedFilesTop);
}

}  // namespace ov::app
