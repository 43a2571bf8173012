/*
 * Checks the icons looked up by symbol name: the registry against the list kept here, that each
 * listed name resolves to a theme icon with visible pixels, and which colour wins between tint,
 * palette and disabled state. Most drawing tests render an icon through drawn() and then measure
 * the image with coverage() or strongestPixel(). Two tests replace the application's palette,
 * which the whole process shares, and put the earlier one back at their end. The last part is a
 * table of reported platforms and the symbol each maps to.
 */
#include "app/theme/symbols.hpp"

#include "app/theme/palette.hpp"
#include "pixels.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;
using testing::near;

// Every symbol the windows name.
const QStringList kUsedSymbols = {
    u"laptopcomputer"_s,
    u"pc"_s,
    u"server.rack"_s,
    u"iphone"_s,
    u"smartphone"_s,
    u"display"_s,
    u"display.trianglebadge.exclamationmark"_s,
    u"display.and.arrow.down"_s,
    u"keyboard.badge.ellipsis"_s,
    u"cursorarrow"_s,
    u"cursorarrow.slash"_s,
    u"cursorarrow.rays"_s,
    u"cursorarrow.and.square.on.square.dashed"_s,
    u"eye"_s,
    u"hand.raised"_s,
    u"lock.fill"_s,
    u"lock.shield"_s,
    u"checkmark.shield"_s,
    u"bolt.horizontal.fill"_s,
    u"bolt.horizontal.circle"_s,
    u"power.circle.fill"_s,
    u"chart.bar.xaxis"_s,
    u"speaker.wave.2"_s,
    u"speaker.wave.2.fill"_s,
    u"speaker.slash"_s,
    u"folder"_s,
    u"house"_s,
    u"doc.on.doc"_s,
    u"doc.on.clipboard"_s,
    u"arrow.up.doc"_s,
    u"arrow.up.doc.fill"_s,
    u"arrow.down.doc"_s,
    u"arrow.down.doc.fill"_s,
    u"arrow.clockwise"_s,
    u"arrow.right.circle.fill"_s,
    u"arrow.up.left.and.arrow.down.right"_s,
    u"chevron.up"_s,
    u"chevron.right"_s,
    u"clock.arrow.circlepath"_s,
    u"line.3.horizontal"_s,
    u"xmark"_s,
    u"xmark.circle"_s,
    u"rectangle.stack.badge.person.crop"_s,
    u"checkmark"_s,
    u"checkmark.circle.fill"_s,
    u"exclamationmark.triangle"_s,
    u"exclamationmark.triangle.fill"_s,
};

// How many pixels of the image are drawn at all.
int coverage(const QImage& image) {
    // Faint antialiased edges count too, since any alpha above 0 is enough.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return drawn;
}

// The colour of the most opaque pixel.
QColor strongestPixel(const QImage& image) {
    // Fully transparent black, which is also the result when nothing is drawn.
    QRgb strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The strict comparison keeps the first of equally opaque pixels, in row order.
            if (qAlpha(image.pixel(x, y)) > qAlpha(strongest)) strongest = image.pixel(x, y);
        }
    }
    // fromRgba keeps the alpha, which building a QColor straight from a QRgb would drop; the
    // palette tests compare it.
    return QColor::fromRgba(strongest);
}

// Straight alpha is needed because a premultiplied format scales the colour channels by alpha, so
// a translucent pixel would not match the QColor it was drawn with.
QImage drawn(const QIcon& icon, int side = 32) {
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Sorting both copies makes the order irrelevant. The comparison still fails for a missing name,
// an extra one, or one registered twice.
TEST(Symbols, TheRegistryHoldsExactlyTheSymbolsTheWindowsUse) {
    QStringList registered = symbolNames();
    QStringList used = kUsedSymbols;
    registered.sort();
    used.sort();
    EXPECT_EQ(registered, used);
}

TEST(Symbols, EverySymbolResolvesToAThemeIconAndDraws) {
    // A contact sheet of every symbol is kept for a person to look at.
    const int cell = 40;
    // Eight cells to a row, with the row count rounded up: 47 symbols give (47 + 7) / 8 = 6 rows,
    // so the sheet is 320 by 240.
    QImage sheet(cell * 8, cell * ((kUsedSymbols.size() + 7) / 8), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < kUsedSymbols.size(); ++i) {
        const QString& name = kUsedSymbols[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QIcon::hasThemeIcon(themeIconName(name))) << themeIconName(name).toStdString();
        const QIcon icon = symbol(name);
        // A null icon ends the test here, before the sheet is saved. The painter is declared after
        // the sheet, so it is still destroyed before the image it paints on.
        ASSERT_FALSE(icon.isNull());
        EXPECT_GT(coverage(drawn(icon)), 20);
        // The offset of 4 centres a 32 pixel icon in its 40 pixel cell. Index 10 lands in column
        // 2, row 1, at (84, 44).
        icon.paint(&painter, QRect(int(i % 8) * cell + 4, int(i / 8) * cell + 4, 32, 32));
    }
    painter.end();
    QDir().mkpath(QStringLiteral(OV_THEME_ARTEFACT_DIR));
    sheet.save(QStringLiteral(OV_THEME_ARTEFACT_DIR "/symbols.png"));
}

// A question mark in a circle reads as a character the font lacks ("�"),
// not as the note or state a symbol stands for.
TEST(Symbols, NoneIsDrawnAsAQuestionMark) {
    for (const QString& name : symbolNames()) {
        EXPECT_NE(themeIconName(name), QStringLiteral("dialog-question-symbolic")) << name.toStdString();
    }
}

// The lookup reports an unknown name through a null icon and an empty theme name, so callers can
// test for either.
TEST(Symbols, AnUnknownNameGivesANullIcon) {
    EXPECT_TRUE(symbol(u"no.such.symbol").isNull());
    EXPECT_TRUE(themeIconName(u"no.such.symbol").isEmpty());
}

TEST(Symbols, ATintColoursTheWholeIcon) {
    const QColor tint(200, 30, 40);
    const QImage image = drawn(symbol(u"folder", tint));
    // No tolerance: the tint is opaque, so the strongest pixel must carry it unblended.
    EXPECT_TRUE(near(strongestPixel(image), tint, 0)) << strongestPixel(image).name().toStdString();
}

TEST(Symbols, WithoutATintTheyFollowThePaletteText) {
    const QPalette before = QApplication::palette();
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        QApplication::setPalette(paletteFor(appearance));
        const QColor expected = primaryColor(paletteFor(appearance));
        // The icon is made anew under each palette, so this covers a fresh symbol, not one that
        // was created before the palette changed.
        const QColor actual = strongestPixel(drawn(symbol(u"folder")));
        EXPECT_TRUE(near(actual, expected, 2)) << actual.name().toStdString();
        EXPECT_NEAR(actual.alpha(), expected.alpha(), 2);
    }
    // Reached even after a failed check, because EXPECT records the failure and goes on. An ASSERT
    // in the loop would leave the changed palette to later tests.
    QApplication::setPalette(before);
}

TEST(Symbols, ADisabledSymbolTakesTheDisabledTextColourEvenWhenTinted) {
    const QPalette before = QApplication::palette();
    QApplication::setPalette(paletteFor(Appearance::Light));
    const QColor expected = paletteFor(Appearance::Light).color(QPalette::Disabled, QPalette::WindowText);
    // The pixmap is asked for directly because drawn() requests the normal mode, where the tint
    // would apply.
    const QImage image =
        symbol(u"folder", QColor(200, 30, 40)).pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    const QColor actual = strongestPixel(image.convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(near(actual, expected, 2)) << actual.name().toStdString();
    EXPECT_NEAR(actual.alpha(), expected.alpha(), 2);
    QApplication::setPalette(before);
}

TEST(Symbols, DecorationsSetASymbolApartFromItsBase) {
    const QColor tint(0, 0, 0);
    // Both icons share one tint and size, so a difference can only come from their shapes.
    EXPECT_NE(drawn(symbol(u"cursorarrow.slash", tint)), drawn(symbol(u"cursorarrow", tint)));
    EXPECT_NE(drawn(symbol(u"display.trianglebadge.exclamationmark", tint)), drawn(symbol(u"display", tint)));
    // The slash runs from corner to corner, through the middle of the icon.
    const QImage slashed = drawn(symbol(u"cursorarrow.slash", tint));
    // The two points mirror each other on the diagonal: 6 pixels in from the top left, and 31 - 25
    // = 6 in from the bottom right.
    EXPECT_GT(qAlpha(slashed.pixel(6, 6)), 200);
    EXPECT_GT(qAlpha(slashed.pixel(25, 25)), 200);
}

// An absent platform and an empty string are different inputs, hence the optional; the table has a
// case for each.
struct PlatformCase {
    const char* name;
    std::optional<QString> platform;
    QString symbol;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlatformCase.
void PrintTo(const PlatformCase& c, std::ostream* out) {
    *out << c.name;
}

class PlatformSymbolTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformSymbolTest, MapsTheReportedPlatform) {
    EXPECT_EQ(platformSymbol(GetParam().platform), GetParam().symbol);
}

// Matching is exact and case-sensitive: "linux" gives the rack, while "Linux" falls back to the
// laptop like any unknown name.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformSymbolTest,
                         ::testing::Values(PlatformCase{"none", std::nullopt, u"laptopcomputer"_s},
                                           PlatformCase{"macos", u"macos"_s, u"laptopcomputer"_s},
                                           PlatformCase{"windows", u"windows"_s, u"pc"_s},
                                           PlatformCase{"linux", u"linux"_s, u"server.rack"_s},
                                           PlatformCase{"capital_linux", u"Linux"_s, u"laptopcomputer"_s},
                                           PlatformCase{"ios", u"ios"_s, u"iphone"_s},
                                           PlatformCase{"android", u"android"_s, u"smartphone"_s},
                                           PlatformCase{"capital_android", u"ANDROID"_s, u"laptopcomputer"_s},
                                           PlatformCase{"empty", u""_s, u"laptopcomputer"_s},
                                           PlatformCase{"unknown", u"beos"_s, u"laptopcomputer"_s}),
                         [](const ::testing::TestParamInfo<PlatformCase>& info) {
                             // These names become part of the test names, so they must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ov::app
