/*
 * Renders CardBackground in a small container and checks both its layout and single pixels of the
 * picture. In most tests the Window helper places a card around a block of fixed size, with the
 * padding, appearance and width the test asks for. Expected colours are worked out from the
 * palette of that appearance, so the tests follow the palette if it changes; only the content's
 * colour is fixed here.
 */
#include "app/theme/card_background.hpp"

#include "app/theme/palette.hpp"
#include "pixels.hpp"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using testing::blend;
using testing::near;
using testing::render;

const QColor kContent(220, 20, 60);

// A fixed 100 × 40 block of one colour, standing for a card's content.
QWidget* block() {
    auto* content = new QWidget;
    content->setFixedSize(100, 40);
    // A child widget does not paint its palette's Window colour unless this is set; without it the
    // block would show what lies behind.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, kContent);
    content->setPalette(palette);
    return content;
}

struct Window {
    QWidget container;
    CardBackground* card;

    Window(qreal padding, Appearance appearance, int width) {
        container.setPalette(paletteFor(appearance));
        auto* layout = new QVBoxLayout(&container);
        layout->setContentsMargins(0, 0, 0, 0);
        card = new CardBackground(block(), padding);
        layout->addWidget(card);
        // Takes up the rest of the 200 pixel height, so the card keeps the height its content asks
        // for.
        layout->addStretch();
        container.resize(width, 200);
    }
};

// The outline is blended, so its colour on screen depends on what it covers: the fill in a padded
// card, the content where there is no padding.
QColor outlineOver(const QColor& below, Appearance appearance) {
    return blend(withOpacity(primaryColor(paletteFor(appearance)), CardBackground::kOutlineOpacity), below);
}

TEST(CardBackground, PadsTheContentAndStretchesToTheContainer) {
    Window window(20, Appearance::Light, 400);
    const QImage image = render(window.container, QStringLiteral("card-padding-20-light"));
    const QColor fill = controlBackground(paletteFor(Appearance::Light));

    // 40 of content plus 20 above and below gives 80; the width is the container's 400, not the
    // content's 100 plus padding.
    EXPECT_EQ(window.card->geometry(), QRect(0, 0, 400, 80));
    EXPECT_EQ(window.card->content()->geometry(), QRect(20, 20, 100, 40));
    EXPECT_TRUE(near(image.pixelColor(10, 40), fill, 0));      // the padding
    EXPECT_TRUE(near(image.pixelColor(70, 40), kContent, 0));  // the content, at the leading edge
    EXPECT_TRUE(near(image.pixelColor(250, 40), fill, 0));     // the stretched rest
    // A hairline along every edge, inside the card.
    const QColor outline = outlineOver(fill, Appearance::Light);
    EXPECT_TRUE(near(image.pixelColor(200, 0), outline, 2)) << image.pixelColor(200, 0).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(200, 79), outline, 2));
    EXPECT_TRUE(near(image.pixelColor(0, 40), outline, 2));
    EXPECT_TRUE(near(image.pixelColor(399, 40), outline, 2));
    EXPECT_TRUE(near(image.pixelColor(200, 1), fill, 0));
    // Gives the checks above their worth: with a tolerance of 2 they would prove nothing if the
    // outline were almost the colour of the fill.
    EXPECT_FALSE(near(outline, fill, 4));
    // Corners are rounded with radius 14: the window shows at the corner.
    const QColor window_colour = paletteFor(Appearance::Light).color(QPalette::Window);
    EXPECT_TRUE(near(image.pixelColor(0, 0), window_colour, 0));
    EXPECT_TRUE(near(image.pixelColor(399, 79), window_colour, 0));
    EXPECT_TRUE(near(image.pixelColor(200, 100), window_colour, 0));  // the card is as tall as its content
}

TEST(CardBackground, WithoutPaddingTheOutlineLiesOverTheContent) {
    Window window(0, Appearance::Light, 300);
    const QImage image = render(window.container, QStringLiteral("card-padding-0-light"));

    EXPECT_EQ(window.card->geometry(), QRect(0, 0, 300, 40));
    EXPECT_EQ(window.card->content()->geometry(), QRect(0, 0, 100, 40));
    EXPECT_TRUE(near(image.pixelColor(50, 20), kContent, 0));
    EXPECT_TRUE(near(image.pixelColor(50, 0), outlineOver(kContent, Appearance::Light), 2));
    EXPECT_TRUE(near(image.pixelColor(0, 20), outlineOver(kContent, Appearance::Light), 2));
    // The content is not clipped to the rounded corners.
    EXPECT_TRUE(near(image.pixelColor(0, 0), kContent, 0));
    // The content ends at x = 100 of 300, so this pixel lies on the card's own fill.
    EXPECT_TRUE(near(image.pixelColor(200, 20), controlBackground(paletteFor(Appearance::Light)), 0));
}

TEST(CardBackground, ContentThatCanGrowTakesTheWholeInnerWidth) {
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setMinimumHeight(30);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* card = new CardBackground(content, 20);
    layout->addWidget(card);
    layout->addStretch();
    container.resize(500, 200);
    // Comes before the geometry checks, because resize() alone does not lay out the children of a
    // container that was never shown.
    render(container, QStringLiteral("card-growing-content"));
    // 500 less 20 on either side leaves 460 for the content; its minimum height of 30 plus both
    // paddings makes the card 70 high.
    EXPECT_EQ(content->geometry(), QRect(20, 20, 460, 30));
    EXPECT_EQ(card->height(), 70);
}

TEST(CardBackground, DarkAppearanceFillsDarkWithALightOutline) {
    Window window(20, Appearance::Dark, 400);
    const QImage image = render(window.container, QStringLiteral("card-padding-20-dark"));
    const QColor fill = controlBackground(paletteFor(Appearance::Dark));

    EXPECT_LT(fill.lightnessF(), 0.2);
    EXPECT_TRUE(near(image.pixelColor(250, 40), fill, 0));
    const QColor outline = outlineOver(fill, Appearance::Dark);
    // The outline must lighten a dark fill, so the primary colour blended in has to come from the
    // dark palette.
    EXPECT_GT(outline.lightness(), fill.lightness());
    EXPECT_TRUE(near(image.pixelColor(200, 0), outline, 2)) << image.pixelColor(200, 0).name().toStdString();
}

}  // namespace
}  // namespace ov::app
