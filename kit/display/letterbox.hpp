#pragma once

#include <QRect>
#include <QSize>

namespace ov::kit {

// The largest rectangle of the picture's aspect ratio inside `area`,
// centred: the bands left over stay black. Empty for an empty picture or area.
QRect letterbox(QSize picture, QRect area);

}  // namespace ov::kit
