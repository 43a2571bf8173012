#pragma once

#include <QIcon>

namespace ov::app {

// The "display" symbol with `number` drawn over its screen in bold, centred
// and raised a little; a number of two digits may be wider than the screen.
QIcon displayNumberIcon(int number);

}  // namespace ov::app
