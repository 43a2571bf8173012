#pragma once

#include <cstdint>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// Which instructions the conversion may use; every choice gives the same
// bytes. A choice the processor cannot run falls back to the next below.
enum class YuvKernel {
    portable,  // plain C++
    sse2,      // what every x86-64 processor has
    avx2,      // twice SSE2's width, where the processor has it
};

// The fastest kernel this processor runs.
YuvKernel fastestYuvKernel();

// Converts a video-range BT.709 picture in I420 or NV12 into full-range RGB
// of the same size, laid out as QImage's Format_RGB32 (B, G, R, 0xff in
// memory). Chroma is taken nearest: each sample colours its 2 × 2 block (a
// block cut by an odd edge only the pixels it has). Each channel lies within
// about half a step of the exact value. One thread: about a third of a
// millisecond for 1080p with AVX2 and 0.6 with SSE2, where libswscale takes
// half a millisecond and strays up to three steps. Writes nothing past
// `width` pixels of an RGB row. False, writing nothing, for an empty picture
// or one in BGRA.
bool convertYuvToRgb32(const PixelBuffer& picture, std::uint8_t* rgb, int rgbStride,
                       YuvKernel kernel = fastestYuvKernel());

}  // namespace ov::kit
