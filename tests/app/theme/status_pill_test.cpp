/*
 * Draws status pills off screen and probes the pixels for the dot, the gap and the text, then
 * checks how a pill reacts to changes. The pixel tests fix the light palette on the pill and
 * compute the expected colours from the same palette, so they do not depend on the desktop. The
 * language test switches the LANGUAGE variable and sends the change event itself, and a scoped
 * helper puts the old value back.
 */
#include "app/theme/status_pill.hpp"

#include "app/theme/brand.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/palette.hpp"
#include "pixels.hpp"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <ostream>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;
using testing::blend;
using testing::near;
using testing::render;

// Taken from the light palette, the one the pills are drawn with, so that the expected blend
// matches.
QColor secondaryAt(qreal opacity) {
    return withOpacity(secondaryColor(paletteFor(Appearance::Light)), opacity);
}

// One state of a pill. The name serves both as the test's name and in the image's file name, so it
// has to be unique.
struct PillCase {
    const char* name;
    QColor colour;
    QString text;
};

void PrintTo(const PillCase& c, std::ostream* out) {
    *out << c.name;
}

class StatusPillTest : public ::testing::TestWithParam<PillCase> {};

// The darkest pixel of a region: the text's strokes.
int darkestLightness(const QImage& image, const QRect& region) {
    // 255 is the greatest lightness and therefore also the result for an empty region. The search
    // works for dark text on a light background, not the other way round.
    int darkest = 255;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            darkest = std::min(darkest, image.pixelColor(x, y).lightness());
        }
    }
    return darkest;
}

TEST_P(StatusPillTest, DrawsTheDotThenTheTextInTheSecondaryColour) {
    const PillCase& c = GetParam();
    StatusPill pill(c.colour, c.text);
    // Set before rendering, so that the text colour and the background come from the palette used
    // for the expected values.
    pill.setPalette(paletteFor(Appearance::Light));
    const QImage image = render(pill, u"pill-"_s + QString::fromLatin1(c.name));
    const QColor window = paletteFor(Appearance::Light).color(QPalette::Window);
    auto* label = pill.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);

    EXPECT_EQ(pill.text(), c.text);
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(label->font().pixelSize(), font(TextStyle::Callout).pixelSize());
    // Dot 7 across at the leading edge, centred on the text line; the text
    // starts 6 further on.
    EXPECT_EQ(pill.height(), label->height());
    // 7 + 6 = 13: the dot takes columns 0 to 6, the gap 7 to 12, and the label begins at 13.
    EXPECT_EQ(label->x(), StatusPill::kDotDiameter + StatusPill::kSpacing);
    // Column 3 is the middle of the dot's seven. The colour is blended over the window because
    // some states are translucent, such as "starting" at opacity 0.6.
    const QColor dot = image.pixelColor(3, pill.height() / 2);
    EXPECT_TRUE(near(dot, blend(c.colour, window), 3)) << dot.name().toStdString();
    // The top row of the same column must be bare window, which shows that the dot does not fill
    // the pill's height.
    EXPECT_TRUE(near(image.pixelColor(3, 0), window, 0));
    // Column 9 lies within the gap, so neither the dot nor the text may reach it.
    EXPECT_TRUE(near(image.pixelColor(StatusPill::kDotDiameter + 2, pill.height() / 2), window, 0));
    // The strokes of the text are the secondary colour, not the primary one.
    const int expected = blend(secondaryColor(paletteFor(Appearance::Light)), window).lightness();
    // Looks only inside the label, so that a dark dot cannot pass for text.
    EXPECT_NEAR(darkestLightness(image, label->geometry()), expected, 12);
}

INSTANTIATE_TEST_SUITE_P(
    States, StatusPillTest,
    ::testing::Values(PillCase{"starting", secondaryAt(0.6), u"Conectando…"_s},
                      PillCase{"available", Brand::online(), u"Disponible"_s},
                      PillCase{"offline", Brand::signal(), u"Sin conexión"_s},
                      PillCase{"sharing", Brand::accent(), u"En sesión"_s},
                      PillCase{"device_online", Brand::online(), u"En línea"_s},
                      PillCase{"device_offline", secondaryAt(0.5), u"Desconectado"_s},
                      PillCase{"device_seen", secondaryAt(0.5), u"Visto hace 5 minutos"_s}),
    [](const ::testing::TestParamInfo<PillCase>& info) { return std::string(info.param.name); });

// Sets one environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The old value is read in the initialiser list, before the body overwrites it. Only the
    // pointer to the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name_, value);
    }
    ~ScopedEnvironment() {
        // qgetenv() gives an empty array both for an unset and for an empty variable, so had_
        // decides between restoring and removing it.
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after something else had changed
    // it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(StatusPill, LooksTheKeyUpAgainWhenTheLanguageChanges) {
    // Set before the pills are built, so that their first text is already looked up in Spanish.
    ScopedEnvironment spanish("LANGUAGE", "es");
    StatusPill pill(Brand::signal(), u"No se encontró la pantalla"_s);
    StatusPill message(Brand::signal(), u"No se pudo conectar: tiempo agotado"_s);
    EXPECT_EQ(pill.text(), u"No se encontró la pantalla"_s);

    {
        ScopedEnvironment english("LANGUAGE", "en");
        QEvent change(QEvent::LanguageChange);
        // Changing the variable sends no event, so the test sends one to each pill. sendEvent()
        // returns after delivery, and the texts can be checked at once.
        QCoreApplication::sendEvent(&pill, &change);
        QCoreApplication::sendEvent(&message, &change);
        EXPECT_EQ(pill.text(), u"Display not found"_s);
        EXPECT_EQ(message.text(), u"No se pudo conectar: tiempo agotado"_s);  // no entry: shown as it is
    }
    // The inner scope has ended and LANGUAGE is "es" again. Getting the Spanish text back shows
    // that the pill keeps its original key and does not look up the English text it was showing.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&pill, &change);
    EXPECT_EQ(pill.text(), u"No se encontró la pantalla"_s);
}

TEST(StatusPill, TheOwnerChangesColourAndText) {
    StatusPill pill(Brand::online(), u"Disponible"_s);
    pill.setPalette(paletteFor(Appearance::Light));
    // The colour is changed before the text, so the probe below also shows that setText() leaves
    // the colour alone.
    pill.setColor(Brand::signal());
    pill.setText(u"Sin conexión"_s);
    const QImage image = render(pill, u"pill-changed"_s);
    EXPECT_EQ(pill.text(), u"Sin conexión"_s);
    EXPECT_TRUE(near(image.pixelColor(3, pill.height() / 2), Brand::signal(), 3));
}

}  // namespace
}  // namespace ov::app
