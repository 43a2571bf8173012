/*
 * Blends a premultiplied ARGB pointer picture into a BGRA frame in place: drawCursor moves the
 * pointer into frame coordinates, clips it to the frame, then mixes blue, green and red through
 * over().
 */
#include "kit/capture/cursor_overlay.hpp"

#include <algorithm>

namespace ov::kit {

namespace {

// One premultiplied channel over another: source + destination × (1 − alpha).
std::uint8_t over(std::uint32_t source, std::uint8_t destination, std::uint32_t alpha) {
    // Adding 127 rounds to nearest: source 100 over 200 at alpha 128 gives 100 + 25527 / 255 =
    // 200.
    const std::uint32_t value = source + (destination * (255 - alpha) + 127) / 255;
    // A source larger than its alpha can push the sum past 255; the clamp keeps it from wrapping.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255));
}

}  // namespace

void drawCursor(const CursorImage& cursor, int originX, int originY, const PixelBuffer& frame) {
    if (!frame || frame.format() != PixelFormat::bgra) return;
    const int left = cursor.left - originX;
    const int top = cursor.top - originY;
    // With left = -5, drawing starts at cursor column 5, on frame column 0. For a pointer wholly
    // outside, the range is empty and no pixel is touched.
    const int firstColumn = std::max(0, -left);
    const int lastColumn = std::min(cursor.width, frame.width() - left);  // exclusive
    const int firstRow = std::max(0, -top);
    const int lastRow = std::min(cursor.height, frame.height() - top);
    std::uint8_t* pixels = frame.mutablePlane(0);
    for (int row = firstRow; row < lastRow; ++row) {
        std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>(top + row) * frame.stride(0);
        for (int column = firstColumn; column < lastColumn; ++column) {
            const std::uint32_t argb = cursor.argb[static_cast<std::size_t>(row) * cursor.width + column];
            const std::uint32_t alpha = argb >> 24;
            if (alpha == 0) continue;
            std::uint8_t* pixel = line + static_cast<std::ptrdiff_t>(left + column) * 4;
            pixel[0] = over(argb & 0xff, pixel[0], alpha);
            pixel[1] = over((argb >> 8) & 0xff, pixel[1], alpha);
            pixel[2] = over((argb >> 16) & 0xff, pixel[2], alpha);
        }
    }
}

}  // namespace ov::kit
