/*
 * Drives one converter over pixel buffers filled with known bytes and checks the planar 4:2:0
 * frame it writes. The tests share a pattern: build a source image, allocate a destination of the
 * same size, require convert to return true, then compare samples with values worked out here.
 * BGRA sources must come out on the BT.709 video-range scale, while NV12 sources must keep their
 * numbers. Reusing a converter for several images, some of another size, also exercises whatever
 * it holds between calls.
 */
#include "kit/codec/colour_converter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace ov::kit {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Format and size have to be set before av_frame_get_buffer, which works out the plane sizes from
// them. Alignment 0 lets libavutil choose, so a row may be longer than the picture is wide. The
// check is EXPECT because ASSERT cannot be used in a function that returns a value.
av::Frame i420Picture(int width = kWidth, int height = kHeight) {
    av::Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

PixelBuffer solidBgra(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    PixelBuffer image = PixelBuffer::allocate(PixelFormat::bgra, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * image.stride(0);
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x] = blue;
            row[4 * x + 1] = green;
            row[4 * x + 2] = red;
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// Coordinates are in the plane's own samples, so callers halve x and y for planes 1 (Cb) and 2
// (Cr). Rows are stepped by linesize, which may include padding.
int sample(const AVFrame& frame, int plane, int x, int y) {
    return frame.data[plane][static_cast<std::ptrdiff_t>(y) * frame.linesize[plane] + x];
}

// Full-range screen colours land on their BT.709 video-range values (BT.601
// coefficients would put red's luma at 81, full range would put white at 255).
TEST(ColourConverter, ScreenColoursGetBt709VideoRangeValues) {
    struct Case {
        const char* name;
        std::uint8_t r, g, b;
        int y, cb, cr;
    };
    // Red, for example: luma is 16 + 219 × 0.2126 = 62.6, so 63; Cb is 128 - 224 × 0.2126 / 1.8556
    // = 102.3, so 102; Cr is 128 + 224 × 0.5 = 240.
    const Case cases[] = {
        {"white", 255, 255, 255, 235, 128, 128}, {"black", 0, 0, 0, 16, 128, 128},
        {"red", 255, 0, 0, 63, 102, 240},        {"green", 0, 255, 0, 173, 42, 26},
        {"blue", 0, 0, 255, 32, 240, 118},
    };
    ColourConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        av::Frame picture = i420Picture();
        ASSERT_TRUE(converter.convert(solidBgra(c.r, c.g, c.b), *picture));
        // The first and last 2 × 2 blocks; the even offsets halve exactly to the last chroma
        // sample, 959, 539.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 2, kHeight - 2}}) {
            EXPECT_NEAR(sample(*picture, 0, x, y), c.y, 2);
            EXPECT_NEAR(sample(*picture, 1, x / 2, y / 2), c.cb, 2);
            EXPECT_NEAR(sample(*picture, 2, x / 2, y / 2), c.cr, 2);
        }
    }
}

// The conversion is split into slices on several threads: every row must
// come out of its own source row, across every slice boundary.
TEST(ColourConverter, EveryRowKeepsItsOwnLevelAcrossSlices) {
    PixelBuffer image = PixelBuffer::allocate(PixelFormat::bgra, kWidth, kHeight);
    // 37 is odd, so any 256 consecutive rows have different levels. A row taken from its neighbour
    // would be off by about 32 in luma, well beyond the tolerance of 2.
    const auto level = [](int y) { return static_cast<std::uint8_t>((y * 37) % 256); };
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * image.stride(0);
        for (int x = 0; x < 4 * kWidth; ++x) row[x] = level(y);
    }
    ColourConverter converter;
    av::Frame picture = i420Picture();
    ASSERT_TRUE(converter.convert(image, *picture));
    for (int y = 0; y < kHeight; ++y) {
        // All channels of a row are equal, so its luma depends on the level alone. Adding 127
        // rounds to nearest: level 37 gives 16 + 8230 / 255 = 48.
        const int expected = 16 + (level(y) * 219 + 127) / 255;
        ASSERT_NEAR(sample(*picture, 0, kWidth / 2, y), expected, 2) << "row " << y;
    }
}

// Every pixel of a noisy screen image, at sizes that end in part-blocks and
// part-registers: luma per pixel and chroma from each 2 × 2 block's mean,
// within one step of the exact BT.709 values.
TEST(ColourConverter, NoisyScreenImagesMatchTheExactValuesAtEveryPixel) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{kWidth, kHeight}, {37, 21}, {1, 1}, {10, 3}};
    std::uint32_t noise = 12345;
    // The fixed seed makes each run see the same bytes. Unsigned arithmetic wraps by definition,
    // and the result comes from bits 23 to 30 because the low bits of such a generator repeat
    // quickly.
    const auto next = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(noise >> 23);
    };
    ColourConverter converter;
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        PixelBuffer image = PixelBuffer::allocate(PixelFormat::bgra, size.width, size.height);
        for (int y = 0; y < size.height; ++y) {
            std::uint8_t* row = image.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * image.stride(0);
            for (int x = 0; x < 4 * size.width; ++x) row[x] = next();
        }
        av::Frame picture = i420Picture(size.width, size.height);
        ASSERT_TRUE(converter.convert(image, *picture));
        // Clamping repeats the last column and row for blocks that overhang an odd size: at width
        // 37, chroma column 18 covers x 36 and 37, and 37 reads as 36. Index k follows BGRA order,
        // so 2 is red.
        const auto channel = [&](int x, int y, int k) {
            x = std::min(x, size.width - 1);
            y = std::min(y, size.height - 1);
            return double(image.plane(0)[static_cast<std::ptrdiff_t>(y) * image.stride(0) + 4 * x + k]);
        };
        const auto lumaOf = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
        // Mismatches are counted so that a broken conversion gives one failure per size, not one
        // per pixel.
        int wrong = 0;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const double exact =
                    16 + 219.0 / 255 * lumaOf(channel(x, y, 2), channel(x, y, 1), channel(x, y, 0));
                if (std::abs(sample(*picture, 0, x, y) - exact) > 1) ++wrong;
            }
        }
        // Chroma dimensions round up, so 21 rows of luma have 11 of chroma.
        for (int y = 0; y < (size.height + 1) / 2; ++y) {
            for (int x = 0; x < (size.width + 1) / 2; ++x) {
                double mean[3] = {};
                for (int k = 0; k < 3; ++k) {
                    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                        mean[k] += channel(2 * x + dx, 2 * y + dy, k) / 4;
                    }
                }
                const double l = lumaOf(mean[2], mean[1], mean[0]);
                // The divisors are 2 × (1 - 0.0722) and 2 × (1 - 0.2126), which bring each
                // difference to at most half of full scale: pure blue gives 128 + 112 = 240.
                const double cb = 128 + 224.0 / 255 * (mean[0] - l) / 1.8556;
                const double cr = 128 + 224.0 / 255 * (mean[2] - l) / 1.5748;
                if (std::abs(sample(*picture, 1, x, y) - cb) > 1 ||
                    std::abs(sample(*picture, 2, x, y) - cr) > 1) {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Video-range NV12 from the synthetic source keeps its values; a change of
// source size takes a new scaling context instead of reading past the rows.
TEST(ColourConverter, Nv12KeepsItsValuesAndFollowsASizeChange) {
    ColourConverter converter;
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{kWidth, kHeight}}) {
        PixelBuffer image = PixelBuffer::allocate(PixelFormat::nv12, width, height);
        for (int y = 0; y < height; ++y) {
            std::memset(image.mutablePlane(0) + static_cast<std::ptrdiff_t>(y) * image.stride(0), 100, width);
        }
        // NV12 holds Cb and Cr interleaved in one half-height plane; different values for the two
        // would expose a swap.
        for (int y = 0; y < height / 2; ++y) {
            std::uint8_t* row = image.mutablePlane(1) + static_cast<std::ptrdiff_t>(y) * image.stride(1);
            for (int x = 0; x < width / 2; ++x) {
                row[2 * x] = 90;
                row[2 * x + 1] = 200;
            }
        }
        av::Frame picture = i420Picture(width, height);
        ASSERT_TRUE(converter.convert(image, *picture));
        // The last sample of each plane is one that a conversion still using the smaller size
        // would not reach.
        EXPECT_NEAR(sample(*picture, 0, width - 1, height - 1), 100, 1);
        EXPECT_NEAR(sample(*picture, 1, width / 2 - 1, height / 2 - 1), 90, 1);
        EXPECT_NEAR(sample(*picture, 2, width / 2 - 1, height / 2 - 1), 200, 1);
    }
}

TEST(ColourConverter, RefusesAnEmptyImage) {
    ColourConverter converter;
    // The destination is a valid frame, so the refusal can only come from the source.
    av::Frame picture = i420Picture(64, 36);
    EXPECT_FALSE(converter.convert(PixelBuffer(), *picture));
}

}  // namespace
}  // namespace ov::kit
