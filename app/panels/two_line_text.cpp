/*
 * Breaks a text into lines with Qt's own text layout and, when there are more than two, retries
 * with ever narrower middle-elided versions until two lines hold it.
 */
#include "app/panels/two_line_text.hpp"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace ov::app {
namespace {

constexpr int maxLines = 2;

QStringList lines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next line is created, as it decides where that one
        // starts.
        line.setLineWidth(width);
        // Trimming drops the space at which the line was broken.
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

}  // namespace

QString twoLineMiddleElided(const QString& text, const QFont& font, int width) {
    QStringList laidOut = lines(text, font, width);
    if (laidOut.size() <= maxLines) return laidOut.join(u'\n');
    const QFontMetrics metrics(font);
    // At least 1, so that the loop below ends.
    const int step = qMax(1, metrics.averageCharWidth());
    // Shorter and shorter middles until the text fits in two lines.
    for (int room = maxLines * width; room > 0; room -= step) {
        laidOut = lines(metrics.elidedText(text, Qt::ElideMiddle, room), font, width);
        if (laidOut.size() <= maxLines) return laidOut.join(u'\n');
    }
    // If no attempt fitted, a single line of the given width is returned.
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

}  // namespace ov::app
