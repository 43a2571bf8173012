#include "kit/display/yuv_to_rgb32.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/display/yuv_test_pictures.hpp"

namespace ov::kit {
namespace {

using testing::kKernels;
using testing::paddedYuvPicture;
using testing::TestNoise;

// RGB32 rows `padding` bytes longer than the pixels, filled with a marker byte.
struct Rgb32Rows {
    Rgb32Rows(int width, int height, int padding)
        : stride(4 * width + padding), bytes(static_cast<std::size_t>(stride) * height, kMarker) {}

    static constexpr std::uint8_t kMarker = 0x5a;
    int stride;
    std::vector<std::uint8_t> bytes;
};

// The exact full-range colour of a video-range BT.709 sample, from the
// defining equations: Y = Kr R + Kg G + Kb B, Cb = (B - Y) / (2 (1 - Kb)),
// Cr = (R - Y) / (2 (1 - Kr)), luma over 219 steps from 16 and chroma over
// 224 steps around 128. Blue, green, red, clamped to [0, 255].
std::array<double, 3> exactBgr(int y, int cb, int cr) {
    constexpr double kr = 0.2126;
    constexpr double kb = 0.0722;
    const double luma = (y - 16) * 255.0 / 219;
    const double red = luma + 2 * (1 - kr) * (cr - 128) * 255.0 / 224;
    const double blue = luma + 2 * (1 - kb) * (cb - 128) * 255.0 / 224;
    const double green = (luma - kr * red - kb * blue) / (1 - kr - kb);
    return {std::clamp(blue, 0.0, 255.0), std::clamp(green, 0.0, 255.0), std::clamp(red, 0.0, 255.0)};
}

// Video-range primaries land on full-range screen colours.
TEST(YuvToRgb32, VideoRangeColoursBecomeFullRangeScreenColours) {
    struct Case {
        const char* name;
        std::uint8_t y, cb, cr;
        int red, green, blue;
    };
    const Case cases[] = {
        {"white", 235, 128, 128, 255, 255, 255}, {"black", 16, 128, 128, 0, 0, 0},
        {"red", 63, 102, 240, 255, 0, 0},        {"green", 173, 42, 26, 0, 255, 0},
        {"blue", 32, 240, 118, 0, 0, 255},       {"mid grey", 126, 128, 128, 128, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wide enough for whole SIMD blocks and a tail.
        const PixelBuffer picture = paddedYuvPicture(
            PixelFormat::i420, 19, 2, 0, [&](int, int) { return c.y; },
            [&](int, int) {
                return std::pair{c.cb, c.cr};
            });
        for (const auto& [kernel, kernelName] : kKernels) {
            SCOPED_TRACE(kernelName);
            Rgb32Rows rgb(19, 2, 0);
            ASSERT_TRUE(convertYuvToRgb32(picture, rgb.bytes.data(), rgb.stride, kernel));
            for (const int x : {0, 18}) {
                const std::uint8_t* p = rgb.bytes.data() + rgb.stride + 4 * x;
                EXPECT_NEAR(p[0], c.blue, 2);
                EXPECT_NEAR(p[1], c.green, 2);
                EXPECT_NEAR(p[2], c.red, 2);
                EXPECT_EQ(p[3], 0xff);
            }
        }
    }
}

// Every Cb, Cr pair, each under a 2 × 2 block of noisy luma: every channel of
// every pixel is within one step of the exact colour, clamping included.
TEST(YuvToRgb32, EveryChromaPairUnderNoisyLumaIsWithinOneStepOfTheExactColour) {
    TestNoise noise;
    std::vector<std::uint8_t> luma(512 * 512);
    std::generate(luma.begin(), luma.end(), [&] { return noise.next(); });
    const PixelBuffer picture = paddedYuvPicture(
        PixelFormat::i420, 512, 512, 0, [&](int x, int y) { return luma[y * 512 + x]; },
        [](int x, int y) {
            return std::pair{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
        });
    for (const auto& [kernel, kernelName] : kKernels) {
        SCOPED_TRACE(kernelName);
        Rgb32Rows rgb(512, 512, 0);
        ASSERT_TRUE(convertYuvToRgb32(picture, rgb.bytes.data(), rgb.stride, kernel));
        int wrong = 0;
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 512; ++x) {
                const std::uint8_t* p = rgb.bytes.data() + y * rgb.stride + 4 * x;
                const auto exact = exactBgr(luma[y * 512 + x], x / 2, y / 2);
                for (int k = 0; k < 3; ++k) {
                    if (std::abs(p[k] - exact[k]) > 1) ++wrong;
                }
                if (p[3] != 0xff) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// SIMD blocks of 32 and 16 columns, the plain tail after them, odd edges and
// padded rows: every kernel gives the portable one's bytes exactly, NV12 gives
// what I420 with the same samples gives, and nothing past a row's pixels is
// written.
TEST(YuvToRgb32, EveryKernelAndLayoutGivesTheSameBytesAtEverySize) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1},  {2, 2},    {3, 3},       {15, 2},     {16, 1}, {17, 5},
                          {31, 7}, {32, 4},   {33, 9},      {47, 3},     {48, 3}, {64, 64},
                          {81, 2}, {100, 33}, {1920, 1080}, {1921, 1081}};
    TestNoise noise;
    for (const Size& size : sizes) {
        for (const int padding : {0, 3, 69}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " padding " +
                         std::to_string(padding));
            std::vector<std::uint8_t> samples(static_cast<std::size_t>(size.width) * size.height * 3);
            std::generate(samples.begin(), samples.end(), [&] { return noise.next(); });
            const auto luma = [&](int x, int y) { return samples[y * size.width + x]; };
            const auto chroma = [&](int x, int y) {
                const std::size_t at = 2 * (static_cast<std::size_t>(y) * size.width + x);
                return std::pair{samples[samples.size() / 3 + at], samples[samples.size() / 3 + at + 1]};
            };
            const PixelBuffer i420 =
                paddedYuvPicture(PixelFormat::i420, size.width, size.height, padding, luma, chroma);
            const PixelBuffer nv12 =
                paddedYuvPicture(PixelFormat::nv12, size.width, size.height, padding, luma, chroma);
            Rgb32Rows portable(size.width, size.height, padding);
            ASSERT_TRUE(convertYuvToRgb32(i420, portable.bytes.data(), portable.stride, YuvKernel::portable));
            for (const auto& [kernel, kernelName] : kKernels) {
                for (const PixelBuffer& picture : {i420, nv12}) {
                    Rgb32Rows rgb(size.width, size.height, padding);
                    ASSERT_TRUE(convertYuvToRgb32(picture, rgb.bytes.data(), rgb.stride, kernel));
                    ASSERT_EQ(rgb.bytes, portable.bytes)
                        << (picture.format() == PixelFormat::nv12 ? "NV12 " : "I420 ") << kernelName;
                }
            }
            int markersLeft = 0;
            for (int y = 0; y < size.height; ++y) {
                const auto* rowEnd = portable.bytes.data() + y * portable.stride + 4 * size.width;
                markersLeft += static_cast<int>(std::count(rowEnd, rowEnd + padding, Rgb32Rows::kMarker));
            }
            EXPECT_EQ(markersLeft, padding * size.height) << "bytes past the pixels were written";
        }
    }
}

TEST(YuvToRgb32, RefusesBgraAndEmptyPicturesWithoutWriting) {
    Rgb32Rows rgb(8, 8, 0);
    EXPECT_FALSE(convertYuvToRgb32(PixelBuffer(), rgb.bytes.data(), rgb.stride));
    EXPECT_FALSE(
        convertYuvToRgb32(PixelBuffer::allocate(PixelFormat::bgra, 8, 8), rgb.bytes.data(), rgb.stride));
    EXPECT_EQ(std::count(rgb.bytes.begin(), rgb.bytes.end(), Rgb32Rows::kMarker), 8 * 8 * 4);
}

}  // namespace
}  // namespace ov::kit
