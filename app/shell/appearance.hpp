#pragma once

#include <QIcon>

class QApplication;

namespace ov::app {

struct DemoMode;

// Dresses the application in the theme. Its palette follows the desktop's
// light or dark preference, unless the demo forces one appearance.
void installAppearance(QApplication& application, const DemoMode& demo);

// The program's mark at the sizes windows and task switchers ask for.
QIcon applicationIcon();

}  // namespace ov::app
