#include "app/screen_fit/fitted_geometry.hpp"

#include <algorithm>

namespace ov::app {

QRect fittedGeometry(const QRect& wanted, const QMargins& frame, const QSize& minimum,
                     const QRect& available) {
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = wanted.size().boundedTo(room).expandedTo(minimum);
    QRect outer = QRect(wanted.topLeft(), size).marginsAdded(frame);
    // The far edges first: when the window is larger than the area, the near
    // edges win.
    outer.moveRight(std::min(outer.right(), available.right()));
    outer.moveBottom(std::min(outer.bottom(), available.bottom()));
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}

}  // namespace ov::app
