#include "app/session_window/document_layout.hpp"

#include <algorithm>

namespace ov::app {

QSizeF documentSize(QSizeF visible, QSize video, double scale, bool realSize) {
    if (!realSize || video.width() <= 0 || video.height() <= 0 || scale <= 0) return visible;
    return {std::max(visible.width(), video.width() / scale),
            std::max(visible.height(), video.height() / scale)};
}

}  // namespace ov::app
