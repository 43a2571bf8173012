#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "kit/display/yuv_to_rgb32.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit::testing {

// Luma of pixel (x, y); Cb and Cr of chroma sample (x, y).
using LumaAt = std::function<std::uint8_t(int x, int y)>;
using ChromaAt = std::function<std::pair<std::uint8_t, std::uint8_t>(int x, int y)>;

// A 4:2:0 picture in memory of its own whose rows are `padding` bytes longer
// than they need, filled with 0xee there.
PixelBuffer paddedYuvPicture(PixelFormat format, int width, int height, int padding, const LumaAt& luma,
                             const ChromaAt& chroma);

// Each SIMD kernel runs as what the processor has of it (AVX2 as SSE2 where it lacks AVX2).
inline const std::pair<YuvKernel, const char*> kKernels[] = {
    {YuvKernel::portable, "portable"}, {YuvKernel::sse2, "SSE2"}, {YuvKernel::avx2, "AVX2"}};

// Noise that is the same at every run.
class TestNoise {
public:
    std::uint8_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state_ >> 23);
    }

private:
    std::uint32_t state_ = 2024;
};

}  // namespace ov::kit::testing
