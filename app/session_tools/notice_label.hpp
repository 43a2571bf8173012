#pragma once

#include <QString>

class QLabel;

namespace ov::app {

// The lines a download notice may take: the program's own longest, a
// refusal for room after some of the files, at the file browser's narrowest.
inline constexpr int kNoticeLines = 5;

// Shows a notice in the callout style: `text` as plain text, wrapped to at
// most `lines` lines from the top (a longer text, which only the other
// computer's words make, is cut after the last), beside a check mark, or
// beside a warning sign and in orange when `failed`.
void showNotice(QLabel& icon, QLabel& label, const QString& text, bool failed, int lines);

}  // namespace ov::app
