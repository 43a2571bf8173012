/*
 * Shortens text to a limit counted in UTF-16 units.
 */
#include "app/viewer/shown_text.hpp"

namespace ov::app {

QString capped(QString text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // One unit is kept for the ellipsis: with limit 5, "abcdefg" becomes "abcd…".
    qsizetype keep = limit - 1;
    // Keep a surrogate pair whole.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    text.truncate(keep);
    text.append(QChar(0x2026));
    return text;
}

QString capped(const std::string& text, qsizetype limit) {
    return capped(QString::fromStdString(text), limit);
}

}  // namespace ov::app
