#pragma once

#include <QColor>
#include <QPalette>

namespace ov::app {

enum class Appearance { Light, Dark };

// The application's palette for one appearance. Besides Qt's usual roles:
// Base is the control background that cards are filled with, WindowText the
// primary text colour and PlaceholderText the secondary label colour.
QPalette paletteFor(Appearance appearance);

// Dark when the palette's window colour is dark.
Appearance appearanceOf(const QPalette& palette);

// The semantic colours of a palette made by paletteFor().
QColor controlBackground(const QPalette& palette);
QColor primaryColor(const QPalette& palette);
QColor secondaryColor(const QPalette& palette);

// `colour` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor colour, qreal opacity);

}  // namespace ov::app
