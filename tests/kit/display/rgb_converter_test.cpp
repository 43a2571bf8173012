#include "kit/display/rgb_converter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/codec/av_frame_buffer.hpp"

namespace ov::kit {
namespace {

enum class Pattern { noise, noisyLumaChromaRamps, ramps };

// A picture the same at every run: noise in every sample, or noise in luma
// and ramps of Cb across and Cr down (which libswscale's path for NV12
// interpolates between samples much as it is), or ramps within video range in
// every plane, luma across too (where scalers of any filter agree).
PixelBuffer testPicture(PixelFormat format, int width, int height, Pattern pattern) {
    PixelBuffer picture = PixelBuffer::allocate(format, width, height);
    std::uint32_t state = 77;
    for (int p = 0; p < picture.planeCount(); ++p) {
        const bool ramps = pattern == Pattern::ramps || (p > 0 && pattern == Pattern::noisyLumaChromaRamps);
        const int samplesPerRow = format == PixelFormat::nv12 && p == 1 ? 2 : 1;
        const int columns = picture.planeRowBytes(p) / samplesPerRow;
        for (int y = 0; y < picture.planeHeight(p); ++y) {
            std::uint8_t* row = picture.mutablePlane(p) + static_cast<std::ptrdiff_t>(y) * picture.stride(p);
            for (int x = 0; x < picture.planeRowBytes(p); ++x) {
                state = state * 1103515245u + 12345u;
                const bool cr = p == 2 || (samplesPerRow == 2 && x % 2 == 1);
                const int ramp = cr ? y * 255 / picture.planeHeight(p) : x / samplesPerRow * 255 / columns;
                // libswscale's scaler overflows on ramps of every plane past video range.
                const int videoRamp = p == 0 ? 16 + ramp * 219 / 255 : 16 + ramp * 224 / 255;
                row[x] = static_cast<std::uint8_t>(!ramps                      ? state >> 23
                                                   : pattern == Pattern::ramps ? videoRamp
                                                                               : ramp);
            }
        }
    }
    return picture;
}

// One colour everywhere, as video-range YUV.
PixelBuffer flatI420(int width, int height, std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    PixelBuffer picture = PixelBuffer::allocate(PixelFormat::i420, width, height);
    const std::uint8_t values[3] = {y, cb, cr};
    for (int p = 0; p < 3; ++p) {
        std::fill_n(picture.mutablePlane(p),
                    static_cast<std::ptrdiff_t>(picture.stride(p)) * picture.planeHeight(p), values[p]);
    }
    return picture;
}

// The picture as libswscale alone makes it at `size`: BT.709, video-range YUV
// or full-range BGRA in, full-range RGB32 out, bilinear.
QImage libswscaleRgb(const PixelBuffer& picture, QSize size) {
    av::Scale scale(sws_getContext(picture.width(), picture.height(), avPixelFormatOf(picture.format()),
                                   size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scale.get(), bt709, picture.format() == PixelFormat::bgra ? 1 : 0, bt709, 1, 0,
                             1 << 16, 1 << 16);
    QImage rgb(size, QImage::Format_RGB32);
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int p = 0; p < picture.planeCount(); ++p) {
        planes[p] = picture.plane(p);
        strides[p] = picture.stride(p);
    }
    std::uint8_t* out[4] = {rgb.bits()};
    const int outStrides[4] = {static_cast<int>(rgb.bytesPerLine())};
    EXPECT_GT(sws_scale(scale.get(), planes, strides, 0, picture.height(), out, outStrides), 0);
    return rgb;
}

// The largest difference of any channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
        }
    }
    return largest;
}

// YUV takes the kit's converter, after its scaler at another size; BGRA
// libswscale: either way the colours are libswscale's. Where the converter is
// the kit's own they differ by libswscale's rounding, which strays up to
// three steps from the exact colour (the kit's converter stays within one),
// and where the kit's scaler shrinks ramps, by a step more where the scalers
// filter chroma differently (by three more when enlarging, where libswscale
// also takes the chroma at the picture's edges differently); a shift of
// colour, range, position or chroma position would differ by far more.
TEST(RgbConverter, GivesLibswscalesColours) {
    struct Case {
        PixelFormat format;
        QSize picture;
        QSize shown;
        Pattern pattern;
        int tolerance;
    };
    const Case cases[] = {
        {PixelFormat::i420, {1920, 1080}, {1920, 1080}, Pattern::noise, 3},
        {PixelFormat::nv12, {1920, 1080}, {1920, 1080}, Pattern::noisyLumaChromaRamps, 3},
        {PixelFormat::i420, {1920, 1080}, {1280, 720}, Pattern::ramps, 4},
        {PixelFormat::nv12, {1920, 1080}, {1277, 718}, Pattern::ramps, 4},
        {PixelFormat::nv12, {640, 360}, {1280, 720}, Pattern::ramps, 6},
        {PixelFormat::bgra, {64, 36}, {64, 36}, Pattern::noise, 0},
        {PixelFormat::bgra, {64, 36}, {32, 18}, Pattern::noise, 0},
    };
    RgbConverter converter;
    for (const Case& c : cases) {
        const PixelBuffer picture = testPicture(c.format, c.picture.width(), c.picture.height(), c.pattern);
        SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " " + std::to_string(c.picture.width()) +
                     " to " + std::to_string(c.shown.width()));
        const QImage& rgb = converter.convert(picture, c.shown);
        ASSERT_EQ(rgb.size(), c.shown);
        ASSERT_EQ(rgb.format(), QImage::Format_RGB32);
        EXPECT_LE(largestDifference(rgb, libswscaleRgb(picture, c.shown)), c.tolerance);
    }
}

bool nearColour(QRgb pixel, QRgb colour) {
    return std::abs(qRed(pixel) - qRed(colour)) <= 2 && std::abs(qGreen(pixel) - qGreen(colour)) <= 2 &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= 2;
}

// A picture of the size before goes into the same memory; a copy a caller
// still holds keeps its picture, and the image made in its place is reused
// in turn.
TEST(RgbConverter, WritesIntoItsOwnImageButNeverIntoAHeldCopy) {
    const PixelBuffer red = flatI420(64, 36, 63, 102, 240);
    const PixelBuffer blue = flatI420(64, 36, 32, 240, 118);
    const QRgb redRgb = qRgb(255, 0, 0);
    const QRgb blueRgb = qRgb(0, 0, 255);
    for (const QSize shown : {QSize(64, 36), QSize(32, 18)}) {
        SCOPED_TRACE(shown == QSize(64, 36) ? "own size" : "scaled");
        const QPoint corner(shown.width() - 1, shown.height() - 1);
        RgbConverter converter;
        const std::uint8_t* memory = converter.convert(red, shown).constBits();
        EXPECT_EQ(converter.convert(blue, shown).constBits(), memory);
        EXPECT_TRUE(nearColour(converter.image().pixel(corner), blueRgb));

        const QImage held = converter.convert(red, shown);
        const QImage& next = converter.convert(blue, shown);
        EXPECT_NE(next.constBits(), held.constBits());
        EXPECT_TRUE(nearColour(next.pixel(corner), blueRgb));
        EXPECT_TRUE(nearColour(held.pixel(0, 0), redRgb)) << "the held copy changed";
        EXPECT_TRUE(nearColour(held.pixel(corner), redRgb)) << "the held copy changed";

        memory = next.constBits();
        EXPECT_EQ(converter.convert(red, shown).constBits(), memory);
        EXPECT_TRUE(nearColour(converter.image().pixel(corner), redRgb));
    }
}

TEST(RgbConverter, GivesANullImageForAnEmptyPictureOrSize) {
    RgbConverter converter;
    EXPECT_TRUE(converter.convert(PixelBuffer(), {64, 36}).isNull());
    EXPECT_TRUE(converter.convert(flatI420(64, 36, 16, 128, 128), {}).isNull());
}

}  // namespace
}  // namespace ov::kit
