/*
 * Fits by integer arithmetic: the limiting side takes the area's full length, the other is scaled
 * and rounded to nearest.
 */
#include "kit/display/letterbox.hpp"

#include <cstdint>

namespace ov::kit {

QRect letterbox(QSize picture, QRect area) {
    if (picture.isEmpty() || area.isEmpty()) return {};
    // Compared as products, so that no rounding picks the wrong side.
    const std::int64_t pw = picture.width();
    const std::int64_t ph = picture.height();
    const std::int64_t aw = area.width();
    const std::int64_t ah = area.height();
    QSize fitted;
    // For 1920x1080 in 600x450, 648000 <= 864000: the width is 600, the height (648000 + 960) /
    // 1920 = 338.
    if (aw * ph <= ah * pw) {
        fitted = {static_cast<int>(aw), static_cast<int>((aw * ph + pw / 2) / pw)};
    } else {
        fitted = {static_cast<int>((ah * pw + ph / 2) / ph), static_cast<int>(ah)};
    }
    const QPoint origin(area.x() + (area.width() - fitted.width()) / 2,
                        area.y() + (area.height() - fitted.height()) / 2);
    return {origin, fitted};
}

}  // namespace ov::kit
