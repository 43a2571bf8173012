#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <optional>

#include "app/theme/fonts.hpp"

namespace ov::app {

// A plain-text label in a text style, in the secondary colour when asked.
// Texts that came from the web service are shown through it, never as rich text.
QLabel* styledLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent);
// The same, wrapping onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent);
// A symbol drawn `size` pixels tall, tinted when a colour is given.
QLabel* symbolLabel(const QString& name, int size, std::optional<QColor> tint, QWidget* parent);
void setSymbol(QLabel* label, const QString& name, int size, std::optional<QColor> tint);
// Escapes a text for a tooltip, which would otherwise read it as rich text.
QString plainToolTip(const QString& text);

}  // namespace ov::app
