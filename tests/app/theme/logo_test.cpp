#include "app/theme/app_logo.hpp"

#include "app/theme/brand.hpp"
#include "pixels.hpp"

#include <QPainter>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using testing::near;
using testing::render;

struct Probe {
    const char* what;
    double x;  // in multiples of the size, from the top left corner
    double y;
    QColor expected;
};

// Points well inside each layer of the mark, in fractions of its size.
std::vector<Probe> probes() {
    const QColor white(Qt::white);
    return {
        {"tile left of the screen", 0.1, 0.5, Brand::accent()},
        {"inside the screen outline", 0.5, 0.46, Brand::accent()},
        {"screen left edge", 0.255, 0.46, white},
        {"screen top edge", 0.4, 0.3, white},
        {"screen bottom edge", 0.4, 0.62, white},
        {"between screen and stand", 0.5, 0.7, Brand::accent()},
        {"stand", 0.5, 0.77, white},
        {"beside the stand", 0.36, 0.77, Brand::accent()},
        {"dot centre", 0.69, 0.31, Brand::signal()},
        {"dot over the screen's corner", 0.75, 0.3, Brand::signal()},
    };
}

TEST(AppLogo, LayersSitWhereTheMarkPutsThemAtSize100) {
    AppLogo logo(100);
    EXPECT_EQ(logo.size(), QSize(100, 100));
    const QImage image = render(logo, QStringLiteral("logo-100"));
    for (const Probe& probe : probes()) {
        const QColor actual = image.pixelColor(int(probe.x * 100), int(probe.y * 100));
        EXPECT_TRUE(near(actual, probe.expected, 2)) << probe.what << ": " << actual.name().toStdString();
    }
    // The tile's corners are rounded with radius 24: the corner pixel is not
    // the tile, the point 24 in along the diagonal's circle is.
    EXPECT_FALSE(near(image.pixelColor(1, 1), Brand::accent(), 40));
    EXPECT_TRUE(near(image.pixelColor(8, 8), Brand::accent(), 2));
    // The screen outline is 7 wide and lies inside its 56 × 38 frame.
    EXPECT_TRUE(near(image.pixelColor(21, 46), Brand::accent(), 2));
    EXPECT_TRUE(near(image.pixelColor(22, 46), Qt::white, 2));
    EXPECT_TRUE(near(image.pixelColor(28, 46), Qt::white, 2));
    EXPECT_TRUE(near(image.pixelColor(29, 46), Brand::accent(), 2));
    // The stand is 20 wide, with rounded ends.
    EXPECT_TRUE(near(image.pixelColor(41, 77), Qt::white, 2));
    EXPECT_TRUE(near(image.pixelColor(58, 77), Qt::white, 2));
    EXPECT_TRUE(near(image.pixelColor(38, 77), Brand::accent(), 2));
    EXPECT_TRUE(near(image.pixelColor(61, 77), Brand::accent(), 2));
}

TEST(AppLogo, TheHeaderSizeKeepsEveryLayerVisible) {
    AppLogo logo(26);
    EXPECT_EQ(logo.size(), QSize(26, 26));
    const QImage image = render(logo, QStringLiteral("logo-26"));
    // At 26 pixels the shapes are a pixel or two wide: the probes allow for
    // the antialiased edges.
    for (const Probe& probe : probes()) {
        const QColor actual = image.pixelColor(int(probe.x * 26), int(probe.y * 26));
        EXPECT_TRUE(near(actual, probe.expected, 60)) << probe.what << ": " << actual.name().toStdString();
    }
}

TEST(AppLogo, SizeZeroDrawsNothing) {
    AppLogo logo(0);
    EXPECT_EQ(logo.size(), QSize(0, 0));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AppLogo::paint(painter, QRectF(4, 4, 0, 0));
    painter.end();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
    }
}

}  // namespace
}  // namespace ov::app
