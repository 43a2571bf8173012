#pragma once

#include <cstdint>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit::testing {

// Peak signal-to-noise ratio, in dB, of two luma planes of `width` × `height`
// pixels (99 for identical planes).
double lumaPsnr(const std::uint8_t* a, int aStride, const std::uint8_t* b, int bStride, int width,
                int height);

// The same for the luma planes of two pictures of one size.
double lumaPsnr(const PixelBuffer& a, const PixelBuffer& b);

}  // namespace ov::kit::testing
