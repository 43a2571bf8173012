#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

namespace ov::testing {

// The blocks a test shows on the host's screen: four colours no part of the
// program paints, two in each row.
extern const std::vector<QColor> kBlockColours;

// Whether `picture` holds the blocks, shrunk: each colour as one filled
// patch narrower than `block`, red left of green above blue left of yellow.
// A picture of the screen scaled into a window shows them so; the blocks
// themselves, seen through, would keep their size.
::testing::AssertionResult showsShrunkBlocks(const QImage& picture, const QSize& block);

// Where in `picture` the picture of the whole screen lies, found from the
// blocks shown at `blocks` on a screen of `screen`; nothing without them.
std::optional<QRectF> screenPictureIn(const QImage& picture, const QRect& blocks, const QSize& screen);

// Where the widest patch of `colour` lies in `picture`, smaller copies of it
// left out; empty when the colour is missing.
QRect widestPatch(const QImage& picture, const QColor& colour);

}  // namespace ov::testing
