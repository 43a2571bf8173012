/*
 * Passes plain text through and escapes what looks like markup, keeping its spaces and line
 * breaks.
 */
#include "app/session_tools/plain_tool_tip.hpp"

#include <QTextDocument>

namespace ov::app {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<qt style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</qt>");
}

}  // namespace ov::app
