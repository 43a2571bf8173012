#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include <optional>

#include "app/theme/fonts.hpp"
#include "app/theme/labels.hpp"

// Small pieces the panels are built from.
namespace ov::app {

// A plain-text label in `style`, drawn at `weight`: the panels' titles.
QLabel* weightedLabel(const QString& text, TextStyle style, QFont::Weight weight);
// The red of actions that end something.
QColor destructiveColor();
// A button filled with the brand's accent colour.
QPushButton* prominentButton(const QString& text, QWidget* parent = nullptr);
// A borderless button showing the symbol "xmark", with the help and the
// accessible name "Cerrar".
QToolButton* closeButton(QWidget* parent = nullptr);
// `text` for a button: "&" shown as itself, never as a shortcut mark.
QString buttonText(const QString& text);

}  // namespace ov::app
