#pragma once

#include <QString>

namespace ov::app {

// A tool tip that shows `text` as it is: Qt renders a tool tip that looks
// like markup as rich text, so such a text is escaped inside a rich one.
QString plainToolTip(const QString& text);

}  // namespace ov::app
