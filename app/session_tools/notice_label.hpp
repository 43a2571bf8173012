#pragma once

#include <QString>

class QLabel;

namespace ov::app {

// The lines a download notice may take.
inline constexpr int kNoticeLines = 2;

// Shows a notice in the callout style: `text` as plain text, wrapped to at
// most `lines` lines, beside a check mark, or beside a warning sign and in
// orange when `failed`.
void showNotice(QLabel& icon, QLabel& label, const QString& text, bool failed, int lines);

}  // namespace ov::app
