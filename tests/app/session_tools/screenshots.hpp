#pragma once

#include <QString>

class QWidget;

namespace ov::app::testing {

// Lays `widget` out, grabs it and keeps the picture as `name`.png in the
// build folder's screenshots; fails the test when it cannot be written.
void keepScreenshot(QWidget& widget, const QString& name);

}  // namespace ov::app::testing
