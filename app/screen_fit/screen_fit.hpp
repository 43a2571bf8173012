#pragma once

#include <QRect>
#include <QWidget>

namespace ov::app {

// Keeps the top-level `window` within its screen's available area, frame
// included, each time it opens: a size that does not fit is reduced, never
// below the window's minimum, and a window that would stand out is moved in.
// Where the window manager places a window the program has not placed is
// its own affair while the window fits. Once the window is on screen its
// real frame is known and the fit is made again with it, as the frame
// expected before may have been too small, or larger than the real one.
void keepOnScreen(QWidget& window);

// Gives the top-level `window` the geometry `wanted` (without its frame) as
// far as its screen's available area allows.
void placeOnScreen(QWidget& window, const QRect& wanted);

}  // namespace ov::app
