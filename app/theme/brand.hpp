#pragma once

#include <QColor>

// The three brand colours: fixed sRGB values that do not follow the
// appearance.
namespace ov::app::Brand {

// The application's own colour: window tint, logo tile, sharing state.
QColor accent();
// Attention and warnings: the logo's dot, offline state, banners.
QColor signal();
// Available and online states.
QColor online();

}  // namespace ov::app::Brand
