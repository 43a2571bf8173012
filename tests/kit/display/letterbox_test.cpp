#include "kit/display/letterbox.hpp"

#include <gtest/gtest.h>

namespace ov::kit {
namespace {

TEST(Letterbox, FitsInsideTheAreaCentredWithBlackBands) {
    struct Case {
        QSize picture;
        QRect area;
        QRect fitted;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},        // same size
        {{1920, 1080}, {0, 0, 960, 540}, {0, 0, 960, 540}},            // same shape, smaller
        {{1920, 1080}, {0, 0, 1000, 1000}, {0, 218, 1000, 563}},       // bands above and below
        {{1080, 1920}, {0, 0, 1000, 1000}, {218, 0, 563, 1000}},       // bands left and right
        {{640, 480}, {10, 20, 1600, 900}, {10 + 200, 20, 1200, 900}},  // the area's origin kept
        {{0, 1080}, {0, 0, 100, 100}, {}},
        {{1920, 1080}, {0, 0, 0, 100}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letterbox(c.picture, c.area), c.fitted)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.area.width() << "x"
            << c.area.height();
    }
}

}  // namespace
}  // namespace ov::kit
