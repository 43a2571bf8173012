#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace ov::app {

// Where a window goes so that its frame lies within `available`, the part of
// its screen that panels and docks leave free. `wanted` is the window's own
// geometry, without the frame; `frame` is what the window manager draws
// around it on each side. A window too large for the area is made smaller,
// never below `minimum`, and one that stands out is moved in. A window larger
// than the area even at its minimum keeps its frame's top-left corner, and
// with it the title bar, on the area.
QRect fittedGeometry(const QRect& wanted, const QMargins& frame, const QSize& minimum,
                     const QRect& available);

}  // namespace ov::app
