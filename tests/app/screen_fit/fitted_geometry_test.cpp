// A window's geometry fitted into the available area of its screen, with the
// frame a window manager draws around it.
#include <gtest/gtest.h>

#include "app/screen_fit/fitted_geometry.hpp"
#include "tests/kit/support/qrect_printer.hpp"

namespace ov::app {
namespace {

struct FitCase {
    const char* what;
    QRect wanted;
    QMargins frame;
    QSize minimum;
    QRect available;
    QRect fitted;
};

// A laptop's screen of 1280 × 800, one of 1024 × 768, and one of 1366 × 768
// with a panel of 32 along its top.
constexpr QRect laptop(0, 0, 1280, 800);
constexpr QRect small(0, 0, 1024, 768);
constexpr QRect paneled(0, 32, 1366, 736);
// A title bar of 37 and no borders, and one of 24 with borders of 4.
constexpr QMargins titleBar(0, 37, 0, 0);
constexpr QMargins bordered(4, 24, 4, 4);
constexpr QSize sessionDefault(1280, 820);
constexpr QSize sessionMinimum(640, 460);

TEST(FittedGeometry, KeepsTheFrameWithinTheAvailableArea) {
    const FitCase cases[] = {
        {"a window that fits stays as it is",
         {{100, 80}, QSize(900, 640)},
         titleBar,
         {820, 560},
         laptop,
         {{100, 80}, QSize(900, 640)}},
        {"without a frame the window takes the whole height",
         {{0, 0}, sessionDefault},
         {},
         sessionMinimum,
         laptop,
         {{0, 0}, QSize(1280, 800)}},
        {"the title bar takes its height from the window",
         {{0, 0}, sessionDefault},
         titleBar,
         sessionMinimum,
         laptop,
         {{0, 37}, QSize(1280, 763)}},
        {"borders take width too",
         {{0, 0}, sessionDefault},
         bordered,
         sessionMinimum,
         small,
         {{4, 24}, QSize(1016, 740)}},
        {"the panel's strip is left free",
         {{0, 0}, sessionDefault},
         bordered,
         sessionMinimum,
         paneled,
         {{4, 56}, QSize(1280, 708)}},
        {"a window past the right and bottom edges is moved in",
         {{900, 600}, QSize(400, 300)},
         bordered,
         {},
         laptop,
         {{876, 496}, QSize(400, 300)}},
        {"a window past the left and top edges is moved in",
         {{-50, -20}, QSize(400, 300)},
         bordered,
         {},
         paneled,
         {{4, 56}, QSize(400, 300)}},
        {"the minimum wins over the area, the title bar stays on it",
         {{300, 300}, QSize(900, 640)},
         titleBar,
         {820, 560},
         QRect(0, 0, 800, 480),
         {{0, 37}, QSize(820, 560)}},
        {"the minimum wins in one direction only",
         {{0, 0}, sessionDefault},
         titleBar,
         {1100, 460},
         small,
         {{0, 37}, QSize(1100, 731)}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fittedGeometry(c.wanted, c.frame, c.minimum, c.available), c.fitted) << c.what;
    }
}

}  // namespace
}  // namespace ov::app
