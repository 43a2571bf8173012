#pragma once

class QWidget;

namespace ov::app {

// Puts the Tab order of the widgets inside `root` in the order their layouts
// place them: a column top to bottom, a row from its start, a widget before
// its own parts. Qt's order is the order of creation, so rows made later (a
// list built again) would otherwise come after everything else.
void orderFocusByLayout(QWidget* root);

}  // namespace ov::app
