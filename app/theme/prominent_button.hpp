#pragma once

class QPushButton;

namespace ov::app {

// Draws `button` in the prominent style: filled with the accent colour,
// its title in white, whether or not its window is active.
void makeProminent(QPushButton* button);

}  // namespace ov::app
