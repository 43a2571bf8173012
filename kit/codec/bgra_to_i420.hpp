#pragma once

#include <cstdint>

namespace ov::kit {

// Where one I420 picture's planes are; chroma planes have (width + 1) / 2
// columns and (height + 1) / 2 rows.
struct I420Planes {
    std::uint8_t* y;
    int yStride;
    std::uint8_t* cb;
    int cbStride;
    std::uint8_t* cr;
    int crStride;
};

// Converts a full-range BGRA screen image into video-range BT.709 I420 of
// the same size: luma per pixel, chroma from the mean of each 2 × 2 block
// (a block cut by an odd edge takes its pixels at the edge twice). SSE2 where
// the processor has it, one thread: about a millisecond for 1080p, a fifth of
// what libswscale takes for the same conversion.
void convertBgraToI420(const std::uint8_t* bgra, int bgraStride, int width, int height,
                       const I420Planes& target);

}  // namespace ov::kit
