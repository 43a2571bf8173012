// Titles of received and downloaded files: two lines at most, cut in the middle.
#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/panels/two_line_text.hpp"
#include "app/theme/fonts.hpp"

namespace ov::app {
namespace {

// Checks the wrapping of titles against real font metrics: the text comes back with its line break
// already in it, and each line must fit the width given. The three cases cover the stages in turn:
// fits on one line, wraps onto two, and is elided because two are not enough.
TEST(TwoLineText, ALongTextWrapsToTwoLinesAndIsThenCutInTheMiddle) {
    const QFont callout = font(TextStyle::Callout);
    const QFontMetrics metrics(callout);
    const int width = 280;
    // 229 characters, 200 of them without a space: two lines of 280 pixels would leave under 2.5
    // pixels for each, so it must be cut.
    const QString longName =
        QStringLiteral("Ana te ha enviado «") + QString(200, u'x') + QStringLiteral("final.pdf»");
    struct Case {
        QString text;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {QStringLiteral("Ana te ha enviado «notas.txt»"), 1, false},
        {QStringLiteral("Ana te ha enviado «informe de ventas del segundo trimestre.pdf»"), 2, false},
        {longName, 2, true},
    };
    for (const Case& test : cases) {
        const QString shown = twoLineMiddleElided(test.text, callout, width);
        const QStringList lines = shown.split(u'\n');
        EXPECT_EQ(lines.size(), test.lines) << shown.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), test.cut) << shown.toStdString();
        if (test.cut) {
            // Both ends stay: the sender and the file's extension.
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Ana te ha enviado"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("final.pdf»"))) << shown.toStdString();
        } else {
            // Spaces are dropped on both sides, so the check holds whether the line break replaces
            // a space or stands beside it.
            EXPECT_EQ(QString(shown).remove(u'\n').remove(u' '), QString(test.text).remove(u' '));
        }
    }
}

}  // namespace
}  // namespace ov::app
