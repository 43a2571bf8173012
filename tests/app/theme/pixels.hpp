#pragma once

// Helpers for probing rendered widgets.

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

namespace ov::app::testing {

// The widget as it is drawn, also kept as `name`.png among the artefacts.
QImage render(QWidget& widget, const QString& name);

// `over` with `top` composited on it.
QColor blend(const QColor& top, const QColor& over);

// True when every channel differs by at most `tolerance`.
bool near(const QColor& actual, const QColor& expected, int tolerance = 8);

}  // namespace ov::app::testing

// Prints colours in failure messages.
void PrintTo(const QColor& colour, std::ostream* out);
