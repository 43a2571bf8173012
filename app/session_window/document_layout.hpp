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

// What is left of `visible` for a `picture` once the scrollers it needs take
// their room (`scrollers`: the vertical one's width, the horizontal one's
// height). A scroller for one dimension can make the other needed: a
// picture only a little shorter than the window but wider than it scrolls
// both ways; one far shorter scrolls only sideways.
QSizeF roomBesideScrollers(QSizeF visible, QSizeF picture, QSizeF scrollers);

}  // namespace ov::app
