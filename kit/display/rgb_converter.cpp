#include "kit/display/rgb_converter.hpp"

#include "kit/codec/av_frame_buffer.hpp"
#include "kit/display/yuv_to_rgb32.hpp"

namespace ov::kit {

const QImage& RgbConverter::convert(const PixelBuffer& picture, QSize size, qreal devicePixelRatio) {
    if (!picture || size.isEmpty() || !prepareImage(size)) {
        image_ = {};
        return image_;
    }
    image_.setDevicePixelRatio(devicePixelRatio);
    const bool ownSize = size == QSize(picture.width(), picture.height());
    const bool converted =
        ownSize && picture.format() != PixelFormat::bgra
            ? convertYuvToRgb32(picture, image_.bits(), static_cast<int>(image_.bytesPerLine()))
            : scale(picture);
    if (!converted) image_ = {};
    return image_;
}

bool RgbConverter::prepareImage(QSize size) {
    // Writing into an image another holder shares would first copy it whole:
    // a new image costs less, and leaves the holder its picture.
    if (image_.size() != size || !image_.isDetached()) image_ = QImage(size, QImage::Format_RGB32);
    return !image_.isNull();
}

bool RgbConverter::scale(const PixelBuffer& picture) {
    const AVPixelFormat format = avPixelFormatOf(picture.format());
    // QImage's RGB32 is 0xffRRGGBB per pixel: B, G, R, 0xff in memory.
    scale_.reset(sws_getCachedContext(scale_.release(), picture.width(), picture.height(), format,
                                      image_.width(), image_.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr));
    if (!scale_) return false;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    const int sourceFullRange = picture.format() == PixelFormat::bgra ? 1 : 0;
    sws_setColorspaceDetails(scale_.get(), bt709, sourceFullRange, bt709, 1, 0, 1 << 16, 1 << 16);

    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int p = 0; p < picture.planeCount(); ++p) {
        planes[p] = picture.plane(p);
        strides[p] = picture.stride(p);
    }
    std::uint8_t* out[4] = {image_.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {static_cast<int>(image_.bytesPerLine()), 0, 0, 0};
    return sws_scale(scale_.get(), planes, strides, 0, picture.height(), out, outStrides) > 0;
}

}  // namespace ov::kit
