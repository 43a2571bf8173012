#pragma once

#include <QFont>
#include <QString>

namespace ov::app {

// `text` laid out in lines of at most `width` px of `font`, broken between
// words or, in a long word, anywhere. When it takes more than two lines it
// is shortened in the middle, with an ellipsis, until two lines hold it.
// The lines are joined with "\n".
QString twoLineMiddleElided(const QString& text, const QFont& font, int width);

}  // namespace ov::app
