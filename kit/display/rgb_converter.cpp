#include "kit/display/rgb_converter.hpp"

#include "kit/codec/av_frame_buffer.hpp"

namespace ov::kit {

QImage RgbConverter::convert(const PixelBuffer& image, QSize size) {
    if (!image || size.isEmpty()) return {};
    const AVPixelFormat format = avPixelFormatOf(image.format());
    // QImage's RGB32 is 0xffRRGGBB per pixel: B, G, R, 0xff in memory.
    scale_.reset(sws_getCachedContext(scale_.release(), image.width(), image.height(), format, size.width(),
                                      size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr));
    if (!scale_) return {};
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const int sourceFullRange = image.format() == PixelFormat::bgra ? 1 : 0;
    sws_setColorspaceDetails(scale_.get(), bt709, sourceFullRange, bt709, 1, 0, 1 << 16, 1 << 16);

    QImage rgb(size, QImage::Format_RGB32);
    if (rgb.isNull()) return {};
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int p = 0; p < image.planeCount(); ++p) {
        planes[p] = image.plane(p);
        strides[p] = image.stride(p);
    }
    std::uint8_t* out[4] = {rgb.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {static_cast<int>(rgb.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale_.get(), planes, strides, 0, image.height(), out, outStrides) <= 0) return {};
    return rgb;
}

}  // namespace ov::kit
