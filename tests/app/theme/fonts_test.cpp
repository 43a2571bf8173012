/*
 * Checks which face Qt really uses for each text style and for the application's default font, how
 * the styles rank by pixel size, and whether digits are equally wide. The tests only read fonts
 * and share no state beyond the list of styles. They rely on a QApplication whose font was set
 * before they run.
 */
#include "app/theme/fonts.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

constexpr TextStyle kStyles[] = {TextStyle::Title,    TextStyle::Title2,  TextStyle::Title3,
                                 TextStyle::Headline, TextStyle::Body,    TextStyle::Callout,
                                 TextStyle::Caption,  TextStyle::Caption2};

TEST(Fonts, EveryStyleIsDrawnInTheBundledFace) {
    for (const TextStyle style : kStyles) {
        // QFontInfo reports the family that was matched, while QFont::family() would only repeat
        // the request, so a fallback to another face shows up here.
        EXPECT_EQ(QFontInfo(font(style)).family(), QStringLiteral("DejaVu Sans"));
    }
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QApplication::font().pixelSize(), font(TextStyle::Body).pixelSize());
}

TEST(Fonts, StylesKeepTheirOrderOfSize) {
    EXPECT_GT(font(TextStyle::Title).pixelSize(), font(TextStyle::Title2).pixelSize());
    EXPECT_GT(font(TextStyle::Title2).pixelSize(), font(TextStyle::Title3).pixelSize());
    EXPECT_GT(font(TextStyle::Title3).pixelSize(), font(TextStyle::Body).pixelSize());
    EXPECT_GT(font(TextStyle::Body).pixelSize(), font(TextStyle::Callout).pixelSize());
    EXPECT_GT(font(TextStyle::Callout).pixelSize(), font(TextStyle::Caption).pixelSize());
    EXPECT_EQ(font(TextStyle::Headline).pixelSize(), font(TextStyle::Body).pixelSize());
    // Headline and Body share one size, so the weight is what tells them apart.
    EXPECT_GT(font(TextStyle::Headline).weight(), font(TextStyle::Body).weight());
}

// Remote IDs, codes and byte counts change while visible; with digits of one
// width they do not shift.
TEST(Fonts, EveryDigitHasTheSameWidth) {
    for (const QFont& face : {font(TextStyle::Body), font(TextStyle::Title), systemFont(8, QFont::Bold)}) {
        // The floating-point metrics keep fractions of a pixel that integer metrics could round
        // away.
        const QFontMetricsF metrics(face);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit) {
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit;
        }
    }
}

}  // namespace
}  // namespace ov::app
