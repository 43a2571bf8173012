/*
 * Checks how drawCursor blends a cursor image into a BGRA frame and clips it at the frame's edges.
 * Each case paints a small frame in one colour, draws into it and reads the pixels back as
 * 0xRRGGBB. The frames are const, yet drawCursor changes their pixels.
 */
#include "kit/capture/cursor_overlay.hpp"

#include <gtest/gtest.h>

namespace ov::kit {
namespace {

// Drops the fourth byte, so no expectation here covers the frame's alpha.
std::uint32_t pixelAt(const PixelBuffer& frame, int x, int y) {
    const std::uint8_t* p = frame.plane(0) + static_cast<std::ptrdiff_t>(y) * frame.stride(0) + x * 4;
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

PixelBuffer filled(int width, int height, std::uint32_t rgb) {
    PixelBuffer frame = PixelBuffer::allocate(PixelFormat::bgra, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p =
                frame.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * frame.stride(0) + x * 4;
            p[0] = rgb & 0xff;
            p[1] = (rgb >> 8) & 0xff;
            p[2] = (rgb >> 16) & 0xff;
        }
    }
    return frame;
}

TEST(CursorOverlay, BlendsPremultipliedPixels) {
    struct Case {
        std::uint32_t argb;
        std::uint32_t background;
        std::uint32_t expected;
    };
    // Colours are already multiplied by alpha, so a result is source + background × (255 − alpha)
    // / 255: for half black over white, 0 + 255 × 127 / 255 = 127, which is 0x7f.
    const Case cases[] = {
        {0x00000000, 0x204060, 0x204060},  // transparent: untouched
        {0xff112233, 0x204060, 0x112233},  // opaque: replaces
        {0x80000000, 0xffffff, 0x7f7f7f},  // half black over white
        {0x80808080, 0x000000, 0x808080},  // half white (premultiplied) over black
    };
    for (const Case& c : cases) {
        const PixelBuffer frame = filled(4, 4, c.background);
        drawCursor(CursorImage{1, 1, 1, 1, {c.argb}}, 0, 0, frame);
        EXPECT_EQ(pixelAt(frame, 1, 1), c.expected) << std::hex << c.argb;
        EXPECT_EQ(pixelAt(frame, 0, 0), c.background);
    }
}

TEST(CursorOverlay, PartsOutsideTheFrameAreLeftOut) {
    // A 3 × 3 opaque cursor against each corner and beyond, on a frame whose origin is (100, 50).
    const CursorImage white{0, 0, 3, 3, std::vector<std::uint32_t>(9, 0xffffffff)};
    struct Case {
        int left;
        int top;
        int marked;
    };
    // The frame spans x 100 to 104 and y 50 to 54. At (99, 49) the cursor's last two columns and
    // rows fall inside, giving 2 × 2 = 4; at (96, 50) it ends at x 98, giving 0.
    const Case cases[] = {{99, 49, 4}, {104, 54, 1}, {96, 50, 0}, {100, 55, 0}, {101, 51, 9}};
    for (const Case& c : cases) {
        const PixelBuffer frame = filled(5, 5, 0);
        CursorImage cursor = white;
        cursor.left = c.left;
        cursor.top = c.top;
        drawCursor(cursor, 100, 50, frame);
        int marked = 0;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) marked += pixelAt(frame, x, y) == 0xffffffu;
        }
        EXPECT_EQ(marked, c.marked) << c.left << "," << c.top;
    }
}

}  // namespace
}  // namespace ov::kit
