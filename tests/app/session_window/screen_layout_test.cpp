// The remote screen's document: fit and real size at scale factors 1 and 2.
#include <gtest/gtest.h>

#include "app/session_window/document_layout.hpp"

namespace ov::app {
namespace {

struct LayoutCase {
    const char* name;
    double scale;
    bool realSize;
    // The picture's size is in device pixels, while the expected document is in points: at scale
    // 2, a picture of 3840 × 2160 makes a document of 1920 × 1080.
    QSize video;
    QSizeF document;
};

class DocumentLayout : public ::testing::TestWithParam<LayoutCase> {};

// The visible area is 1280 × 800 in each row. In real size, width and height are settled apart:
// 3000 × 1200 at scale 2 is 1500 × 600 points, so the width grows to 1500 and the height stays at
// 800. A size with a zero in it counts as no picture, so 3840 × 0 does not widen the document to
// 1920.
TEST_P(DocumentLayout, IsNeverSmallerThanTheVisibleArea) {
    const LayoutCase& row = GetParam();
    EXPECT_EQ(documentSize(QSizeF(1280, 800), row.video, row.scale, row.realSize), row.document);
}

INSTANTIATE_TEST_SUITE_P(Examples, DocumentLayout,
                         ::testing::Values(
                             // A retina-like display: two device pixels per point.
                             LayoutCase{"LargePictureScrollsBothWays2x", 2, true, {3840, 2160}, {1920, 1080}},
                             LayoutCase{"SmallPictureIsCentred2x", 2, true, {1280, 720}, {1280, 800}},
                             LayoutCase{"OnlyTheWidthGrows2x", 2, true, {3000, 1200}, {1500, 800}},
                             LayoutCase{"FitKeepsTheVisibleArea2x", 2, false, {3840, 2160}, {1280, 800}},
                             LayoutCase{"NoPictureYet2x", 2, true, {0, 0}, {1280, 800}},
                             LayoutCase{"NoHeightYet2x", 2, true, {3840, 0}, {1280, 800}},
                             // One device pixel per point.
                             LayoutCase{"LargePictureScrollsBothWays1x", 1, true, {3840, 2160}, {3840, 2160}},
                             LayoutCase{"SmallPictureIsCentred1x", 1, true, {1280, 720}, {1280, 800}},
                             LayoutCase{"OnlyTheHeightGrows1x", 1, true, {1024, 1200}, {1280, 1200}},
                             LayoutCase{"FitKeepsTheVisibleArea1x", 1, false, {640, 480}, {1280, 800}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoomCase {
    const char* name;
    QSizeF picture;
    QSizeF room;
};

// GoogleTest finds this overload by argument lookup and prints the name in failures instead of the
// raw bytes of the struct.
void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.name;
}

class ScrollerRoom : public ::testing::TestWithParam<RoomCase> {};

// A window of 1280 × 800 with scrollers 15 thick.
TEST_P(ScrollerRoom, ANeededScrollerTakesRoomFromTheOtherDimension) {
    // One scroller can call for the other. A picture of 1920 × 790 needs the horizontal one, which
    // leaves 800 - 15 = 785 rows; 790 no longer fits, so the vertical one takes 15 from the width
    // too and leaves 1265.
    const RoomCase& row = GetParam();
    EXPECT_EQ(roomBesideScrollers(QSizeF(1280, 800), row.picture, QSizeF(15, 15)), row.room);
}

INSTANTIATE_TEST_SUITE_P(Examples, ScrollerRoom,
                         ::testing::Values(RoomCase{"FitsWhole", {1280, 800}, {1280, 800}},
                                           RoomCase{"OnlyWider", {1920, 600}, {1280, 785}},
                                           RoomCase{"OnlyTaller", {1000, 1080}, {1265, 800}},
                                           RoomCase{"BothLarger", {1920, 1080}, {1265, 785}},
                                           // The horizontal scroller hides the picture's last rows.
                                           RoomCase{"WiderAndNearlyAsTall", {1920, 790}, {1265, 785}},
                                           RoomCase{"TallerAndNearlyAsWide", {1270, 1080}, {1265, 785}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
