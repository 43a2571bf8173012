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

// A label of plain text (never rich text) in `style`, semibold or medium when asked.
QLabel* plainLabel(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal,
                   QWidget* parent = nullptr);
// The same in the secondary text colour.
QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent = nullptr);
// The red of actions that end something.
QColor destructiveColor();
// A button filled with the brand's accent colour.
QPushButton* prominentButton(const QString& text, QWidget* parent = nullptr);
// A borderless button showing the symbol "xmark", with the help "Cerrar".
QToolButton* closeButton(QWidget* parent = nullptr);
// `text` for a button: "&" shown as itself, never as a shortcut mark.
QString buttonText(const QString& text);

}  // namespace ov::app
