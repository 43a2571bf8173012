#pragma once

class QApplication;

namespace ov::app {

struct DemoMode;

// Dresses the application in the theme. Its palette follows the desktop's
// light or dark preference, unless the demo forces one appearance.
void installAppearance(QApplication& application, const DemoMode& demo);

}  // namespace ov::app
