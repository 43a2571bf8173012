#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ov::app {

// Where a panel of `size` goes on a screen whose usable area (without
// desktop bars and docks) is `available`: the panel's top-left corner, in
// the screen coordinates of the desktop (origin at the top left).
using PanelPosition = QPoint (*)(const QRect& available, const QSize& size);

// Centred horizontally, its centre 80 px above the area's centre.
QPoint incomingPosition(const QRect& available, const QSize& size);
// Top right: 16 px from the right edge, 12 px from the top.
QPoint sharingPosition(const QRect& available, const QSize& size);
// Top right below the sharing panel: 16 px from the right edge, 76 px from the top.
QPoint receivedFilesPosition(const QRect& available, const QSize& size);

}  // namespace ov::app
