#pragma once

#include <QSize>
#include <QSizeF>

namespace ov::app {

// The size of the remote screen's document inside its scroll area: the
// visible area in fit mode, and while there is no picture; in real size
// each dimension grows to the picture's pixels over the display's `scale`
// (device pixels per point) when that is larger, so that one remote pixel
// covers one device pixel and the rest scrolls.
QSizeF documentSize(QSizeF visible, QSize video, double scale, bool realSize);

}  // namespace ov::app
