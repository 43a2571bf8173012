// Where each panel goes on the usable area of a screen.
#include <gtest/gtest.h>

#include "app/panels/panel_positions.hpp"

namespace ov::app {
namespace {

struct Placement {
    const char* what;
    PanelPosition position;
    QRect available;
    QSize size;
    QPoint expected;
};

TEST(PanelPositions, EachPanelKeepsItsPlaceOnTheUsableArea) {
    const QRect full(0, 0, 1920, 1080);
    // A desktop bar of 32 px at the top, a dock of 48 px at the bottom.
    const QRect barred(0, 32, 1920, 1000);
    // The primary screen to the right of another one.
    const QRect second(1920, 0, 1280, 720);
    const Placement cases[] = {
        {"incoming, centred 80 above the middle", incomingPosition, full, {430, 200}, {745, 360}},
        {"incoming, below a bar", incomingPosition, barred, {430, 200}, {745, 352}},
        {"incoming, odd size", incomingPosition, full, {431, 201}, {744, 359}},
        {"incoming, second screen", incomingPosition, second, {430, 240}, {2345, 160}},
        {"sharing, top right", sharingPosition, full, {300, 52}, {1604, 12}},
        {"sharing, below a bar", sharingPosition, barred, {300, 52}, {1604, 44}},
        {"sharing, second screen", sharingPosition, second, {300, 52}, {2884, 12}},
        {"received files, below the sharing panel", receivedFilesPosition, full, {520, 80}, {1384, 76}},
        {"received files, below a bar", receivedFilesPosition, barred, {520, 80}, {1384, 108}},
        {"received files, second screen", receivedFilesPosition, second, {520, 80}, {2664, 76}},
    };
    for (const Placement& placement : cases) {
        EXPECT_EQ(placement.position(placement.available, placement.size), placement.expected)
            << placement.what;
    }
}

}  // namespace
}  // namespace ov::app
