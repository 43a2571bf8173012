// The display icon carries its number, drawn over the display symbol.

#include "app/session_tools/display_number_icon.hpp"
#include "app/theme/symbols.hpp"

#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

namespace ov::app {
namespace {

int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

QImage draw(const QIcon& icon, int side = 32) {
    return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many rows the number takes: those where the icon differs from the
// plain symbol.
int numberRows(int side) {
    const QImage plain = draw(symbol(u"display"), side);
    const QImage numbered = draw(displayNumberIcon(8), side);
    int first = side;
    int last = -1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (plain.pixel(x, y) == numbered.pixel(x, y)) continue;
            first = std::min(first, y);
            last = std::max(last, y);
        }
    }
    return last - first + 1;
}

TEST(DisplayNumberIcon, DrawsTheNumberOverTheDisplaySymbol) {
    const QImage plain = draw(symbol(u"display"));
    const QImage one = draw(displayNumberIcon(1));
    const QImage two = draw(displayNumberIcon(2));
    const QImage twelve = draw(displayNumberIcon(12));
    EXPECT_GT(differingPixels(plain, one), 10);
    EXPECT_GT(differingPixels(one, two), 10);
    EXPECT_GT(differingPixels(one, twelve), 10);
    // The number sits in the middle: the outer band is the symbol's own.
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(one.pixel(0, y), plain.pixel(0, y));
        EXPECT_EQ(one.pixel(31, y), plain.pixel(31, y));
    }
}

// The number keeps its own small size: a larger icon shows a larger display
// with the same number in it.
TEST(DisplayNumberIcon, TheNumberKeepsItsSizeInALargerIcon) {
    const int small = numberRows(16);
    const int large = numberRows(48);
    ASSERT_GT(small, 3);
    EXPECT_LE(large, small + 1);
}

}  // namespace
}  // namespace ov::app
