#pragma once

#include <QFont>

namespace ov::app {

// The text styles the windows are written in.
enum class TextStyle { Title, Title2, Title3, Headline, Body, Callout, Caption, Caption2 };

// The font of a text style, in pixels of the bundled DejaVu Sans face.
QFont font(TextStyle style);

// The plain face at any pixel size and weight (icons' numbers, large digits).
QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// Makes the body style the application's font. Call once, after the
// QApplication exists. DejaVu Sans draws every digit at one width, so numbers
// that change while visible keep their place without extra settings.
void installApplicationFont();

}  // namespace ov::app
