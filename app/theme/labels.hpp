#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <optional>

#include "app/theme/fonts.hpp"

namespace ov::app {

// A label of plain text (never rich text) in the widget's own font.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A plain-text label in a text style, in the secondary (placeholder) colour
// of the palette when asked, so that it follows the appearance. Texts from
// a peer or the web service are shown through it, never as rich text.
QLabel* styledLabel(const QString& text, TextStyle style, bool secondary = false, QWidget* parent = nullptr);
// The same, wrapping onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, TextStyle style, bool secondary = false,
                      QWidget* parent = nullptr);
// A symbol drawn `size` pixels square, tinted when a colour is given.
QLabel* symbolLabel(const QString& name, int size, std::optional<QColor> tint = std::nullopt,
                    QWidget* parent = nullptr);
void setSymbol(QLabel* label, const QString& name, int size, std::optional<QColor> tint = std::nullopt);
// A tool tip that shows `text` as it is: Qt renders a tool tip that looks
// like markup as rich text, so such a text is escaped inside a rich one.
QString plainToolTip(const QString& text);

}  // namespace ov::app
