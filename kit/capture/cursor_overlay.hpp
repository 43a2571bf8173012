#pragma once

#include <cstdint>
#include <vector>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// The mouse pointer's picture and where it lies, in root-window pixels.
struct CursorImage {
    int left = 0;  // the pointer's position less its hot spot
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // premultiplied, row by row

    bool operator==(const CursorImage&) const = default;
};

// Blends the pointer over a BGRA frame whose top-left pixel is the root
// window's pixel (originX, originY); the parts outside the frame are left out.
void drawCursor(const CursorImage& cursor, int originX, int originY, const PixelBuffer& frame);

}  // namespace ov::kit
