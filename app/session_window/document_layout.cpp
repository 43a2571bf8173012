/*
 * Pure size arithmetic for the remote screen's scroll area, with no widget involved.
 */
#include "app/session_window/document_layout.hpp"

#include <algorithm>

namespace ov::app {

QSizeF documentSize(QSizeF visible, QSize video, double scale, bool realSize) {
    if (!realSize || video.width() <= 0 || video.height() <= 0 || scale <= 0) return visible;
    return {std::max(visible.width(), video.width() / scale),
            std::max(visible.height(), video.height() / scale)};
}

QSizeF roomBesideScrollers(QSizeF visible, QSizeF picture, QSizeF scrollers) {
    bool sideways = picture.width() > visible.width();
    bool upright = picture.height() > visible.height();
    // Each scroller is judged again with the other's room taken. With 100 by 100 visible,
    // scrollers of 10 and a picture of 120 by 95, sideways is needed at once, then 95 > 90 needs
    // upright too, leaving 90 by 90.
    upright = upright || (sideways && picture.height() > visible.height() - scrollers.height());
    sideways = sideways || (upright && picture.width() > visible.width() - scrollers.width());
    return {visible.width() - (upright ? scrollers.width() : 0),
            visible.height() - (sideways ? scrollers.height() : 0)};
}

}  // namespace ov::app
