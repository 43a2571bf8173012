#include "kit/display/yuv_scaler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

struct Size {
    int width;
    int height;
};

std::string describe(Size from, Size to) {
    return std::to_string(from.width) + "x" + std::to_string(from.height) + " to " +
           std::to_string(to.width) + "x" + std::to_string(to.height);
}

// Random samples for every plane of a picture of `size`, and pictures of them.
struct NoisySamples {
    explicit NoisySamples(Size size) : width(size.width), height(size.height) {
        TestNoise noise;
        luma.resize(static_cast<std::size_t>(width) * height);
        chroma.resize(2 * static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2));
        std::generate(luma.begin(), luma.end(), [&] { return noise.next(); });
        std::generate(chroma.begin(), chroma.end(), [&] { return noise.next(); });
    }

    PixelBuffer picture(PixelFormat format, int padding) const {
        const int chromaWidth = (width + 1) / 2;
        return paddedYuvPicture(
            format, width, height, padding, [&](int x, int y) { return luma[y * width + x]; },
            [&](int x, int y) {
                const std::size_t at = 2 * (static_cast<std::size_t>(y) * chromaWidth + x);
                return std::pair{chroma[at], chroma[at + 1]};
            });
    }

    int width;
    int height;
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> chroma;  // Cb, Cr pairs
};

// The shares of the source samples that the window of target sample `x`
// covers: a window `scale` source samples wide (one where that is less),
// centred on the target sample, cut at the source's edges.
std::vector<std::pair<int, double>> windowShares(int sourceLength, double scale, int x) {
    const double window = std::max(scale, 1.0);
    const double centre = (x + 0.5) * scale;
    const double from = std::max(centre - window / 2, 0.0);
    const double to = std::min(centre + window / 2, static_cast<double>(sourceLength));
    std::vector<std::pair<int, double>> shares;
    double total = 0;
    for (int i = static_cast<int>(std::floor(from)); i < to; ++i) {
        const double covered = std::min(to, i + 1.0) - std::max(from, static_cast<double>(i));
        shares.emplace_back(i, covered);
        total += covered;
    }
    for (auto& share : shares) share.second /= total;
    return shares;
}

// The largest distance of a scaled plane's samples from the exact means of
// the source's windows, in steps.
template <typename SourceAt>
double largestError(const SourceAt& source, int sourceWidth, int sourceHeight, const std::uint8_t* scaled,
                    int stride, int width, int height, double scaleX, double scaleY) {
    double largest = 0;
    for (int y = 0; y < height; ++y) {
        const auto rows = windowShares(sourceHeight, scaleY, y);
        for (int x = 0; x < width; ++x) {
            double exact = 0;
            for (const auto& [column, columnShare] : windowShares(sourceWidth, scaleX, x)) {
                for (const auto& [row, rowShare] : rows)
                    exact += source(column, row) * columnShare * rowShare;
            }
            largest = std::max(largest, std::abs(scaled[y * stride + x] - exact));
        }
    }
    return largest;
}

// Shrinking by the session window's ratio and by others, to odd sizes, from
// odd sizes, by a little and by a lot, and enlarging: every sample of every
// plane is within about half a step of the exact mean of its window, with
// chroma's windows scaled by the picture's ratio, even where windows span
// hundreds of samples (a picture shrunk to a few pixels).
TEST(YuvScaler, EverySampleIsTheExactMeanOfItsWindowWithinHalfAStep) {
    struct Case {
        Size from;
        Size to;
    };
    const Case cases[] = {
        {{1920, 1080}, {1280, 720}},
        {{1920, 1080}, {1277, 719}},
        {{1921, 1081}, {1280, 720}},
        {{200, 120}, {37, 23}},
        {{100, 60}, {99, 59}},
        {{33, 17}, {65, 35}},
        {{16, 9}, {40, 23}},
        {{7, 5}, {1, 1}},
        {{1, 1}, {3, 2}},
        {{1920, 1080}, {3, 2}},
        {{1920, 1080}, {1, 1}},
    };
    for (const Case& c : cases) {
        const NoisySamples samples(c.from);
        const PixelBuffer picture = samples.picture(PixelFormat::i420, 0);
        const double scaleX = static_cast<double>(c.from.width) / c.to.width;
        const double scaleY = static_cast<double>(c.from.height) / c.to.height;
        const int chromaWidth = (c.from.width + 1) / 2;
        const int chromaHeight = (c.from.height + 1) / 2;
        for (const auto& [kernel, kernelName] : kKernels) {
            SCOPED_TRACE(describe(c.from, c.to) + " " + kernelName);
            YuvScaler scaler;
            const PixelBuffer scaled = scaler.scale(picture, c.to.width, c.to.height, kernel);
            ASSERT_TRUE(scaled);
            ASSERT_EQ(scaled.format(), PixelFormat::i420);
            ASSERT_EQ(scaled.width(), c.to.width);
            ASSERT_EQ(scaled.height(), c.to.height);
            const auto luma = [&](int x, int y) { return samples.luma[y * c.from.width + x]; };
            EXPECT_LE(largestError(luma, c.from.width, c.from.height, scaled.plane(0), scaled.stride(0),
                                   c.to.width, c.to.height, scaleX, scaleY),
                      0.52)
                << "luma";
            for (int p = 1; p < 3; ++p) {
                const auto chroma = [&](int x, int y) {
                    return samples.chroma[2 * (y * chromaWidth + x) + p - 1];
                };
                EXPECT_LE(largestError(chroma, chromaWidth, chromaHeight, scaled.plane(p), scaled.stride(p),
                                       (c.to.width + 1) / 2, (c.to.height + 1) / 2, scaleX, scaleY),
                          0.52)
                    << (p == 1 ? "Cb" : "Cr");
            }
        }
    }
}

// Bytes of a scaled picture's planes, row by row without the rows' padding.
std::vector<std::uint8_t> planeBytes(const PixelBuffer& picture) {
    std::vector<std::uint8_t> bytes;
    for (int p = 0; p < picture.planeCount(); ++p) {
        for (int y = 0; y < picture.planeHeight(p); ++y) {
            const std::uint8_t* row = picture.plane(p) + static_cast<std::ptrdiff_t>(y) * picture.stride(p);
            bytes.insert(bytes.end(), row, row + picture.planeRowBytes(p));
        }
    }
    return bytes;
}

// However many source rows and columns meet in one target sample, a flat
// picture stays exactly flat, black and white included, in every plane of
// either layout: 128 and 1080 rows into one, 128 and 1920 columns into one.
TEST(YuvScaler, FlatPicturesStayFlatAtAnyRatio) {
    const std::pair<Size, Size> cases[] = {
        {{1920, 1080}, {1, 1}}, {{16, 1280}, {16, 10}},   {{1920, 1080}, {15, 8}},
        {{256, 256}, {2, 2}},   {{4096, 2160}, {33, 17}}, {{1920, 1080}, {1280, 720}},
    };
    for (const auto& [from, to] : cases) {
        for (const int value : {0, 1, 127, 254, 255}) {
            const auto sample = static_cast<std::uint8_t>(value);
            for (const PixelFormat format : {PixelFormat::i420, PixelFormat::nv12}) {
                const PixelBuffer flat = paddedYuvPicture(
                    format, from.width, from.height, 0, [=](int, int) { return sample; },
                    [=](int, int) {
                        return std::pair{sample, sample};
                    });
                for (const auto& [kernel, kernelName] : kKernels) {
                    SCOPED_TRACE(describe(from, to) + " at " + std::to_string(value) +
                                 (format == PixelFormat::nv12 ? " NV12 " : " I420 ") + kernelName);
                    YuvScaler scaler;
                    const PixelBuffer scaled = scaler.scale(flat, to.width, to.height, kernel);
                    ASSERT_TRUE(scaled);
                    const std::vector<std::uint8_t> bytes = planeBytes(scaled);
                    const auto other =
                        std::find_if(bytes.begin(), bytes.end(), [=](std::uint8_t b) { return b != sample; });
                    EXPECT_EQ(other, bytes.end()) << "a sample of " << int{*other};
                }
            }
        }
    }
}

// Widths around the SIMD blocks of the column pass (16 and 32 source bytes)
// and of the row pass (8 and 16 target samples), source rows with padding:
// every kernel gives the portable one's bytes, and NV12 what I420 of the same
// samples gives.
TEST(YuvScaler, EveryKernelAndLayoutGivesTheSameBytes) {
    const std::pair<Size, Size> cases[] = {
        {{1920, 1080}, {1280, 720}}, {{1280, 720}, {1920, 1080}}, {{64, 8}, {31, 7}},
        {{65, 9}, {33, 5}},          {{47, 6}, {17, 3}},          {{31, 4}, {16, 16}},
        {{17, 3}, {15, 2}},          {{96, 20}, {8, 9}},          {{3, 3}, {2, 2}},
    };
    for (const auto& [from, to] : cases) {
        const NoisySamples samples(from);
        for (const int padding : {0, 3, 69}) {
            SCOPED_TRACE(describe(from, to) + " padding " + std::to_string(padding));
            const PixelBuffer i420 = samples.picture(PixelFormat::i420, padding);
            const PixelBuffer nv12 = samples.picture(PixelFormat::nv12, padding);
            YuvScaler reference;
            const std::vector<std::uint8_t> expected =
                planeBytes(reference.scale(i420, to.width, to.height, YuvKernel::portable));
            for (const auto& [kernel, kernelName] : kKernels) {
                for (const PixelBuffer& picture : {i420, nv12}) {
                    YuvScaler scaler;
                    ASSERT_EQ(planeBytes(scaler.scale(picture, to.width, to.height, kernel)), expected)
                        << (picture.format() == PixelFormat::nv12 ? "NV12 " : "I420 ") << kernelName;
                }
            }
        }
    }
}

// The picture made before is written again, unless a caller still holds it.
TEST(YuvScaler, NeverWritesIntoAPictureSomeoneHolds) {
    const auto flat = [](std::uint8_t value) {
        return paddedYuvPicture(
            PixelFormat::i420, 64, 36, 0, [=](int, int) { return value; },
            [=](int, int) {
                return std::pair{value, value};
            });
    };
    YuvScaler scaler;
    const std::uint8_t* memory = scaler.scale(flat(20), 32, 18).plane(0);
    EXPECT_EQ(scaler.scale(flat(40), 32, 18).plane(0), memory) << "the memory was not reused";

    const PixelBuffer held = scaler.scale(flat(60), 32, 18);
    const PixelBuffer next = scaler.scale(flat(80), 32, 18);
    EXPECT_FALSE(next.sharesPixelsWith(held));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(held.plane(p)[0], 60) << "the held picture changed";
        EXPECT_EQ(next.plane(p)[0], 80);
    }
}

TEST(YuvScaler, GivesNothingForBgraAnEmptyPictureOrAnEmptySize) {
    YuvScaler scaler;
    EXPECT_FALSE(scaler.scale(PixelBuffer::allocate(PixelFormat::bgra, 8, 8), 4, 4));
    EXPECT_FALSE(scaler.scale(PixelBuffer(), 4, 4));
    EXPECT_FALSE(scaler.scale(PixelBuffer::allocate(PixelFormat::i420, 8, 8), 0, 4));
}

}  // namespace
}  // namespace ov::kit
