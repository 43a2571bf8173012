#pragma once

class QApplication;

namespace ov::app {

class AppearanceFollower;

// Dresses the whole application in the theme: the symbols' icon theme, the
// text font, and a palette that follows the desktop's light or dark
// preference on the session bus for as long as the application lives.
// Returns the follower, which the application owns.
AppearanceFollower* installTheme(QApplication& application);

}  // namespace ov::app
