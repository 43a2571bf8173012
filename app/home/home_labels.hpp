#pragma once

#include <QString>

#include "app/theme/fonts.hpp"

class QLabel;
class QWidget;

namespace ov::app {

// A plain-text label in a text style, in the primary or the secondary
// (placeholder) colour of the palette, so it follows the appearance.
QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent);

// The longest name from the web service (a user's, a device's) that is shown.
inline constexpr qsizetype maxShownName = 120;

// `name` cut to at most `maxShownName` characters, an ellipsis marking a
// cut; a cut never splits a character.
QString shownName(const QString& name);

}  // namespace ov::app
