#include "kit/display/rgb_converter.hpp"

#include "kit/display/yuv_to_rgb32.hpp"

namespace ov::kit {

const QImage& RgbConverter::convert(const PixelBuffer& picture, QSize size, qreal devicePixelRatio) {
    if (!picture || size.isEmpty() || !prepareImage(size)) {
        image_ = {};
        return image_;
    }
    image_.setDevicePixelRatio(devicePixelRatio);
    const bool converted = picture.format() == PixelFormat::bgra ? convertBgra(picture) : convertYuv(picture);
    if (!converted) image_ = {};
    return image_;
}

bool RgbConverter::prepareImage(QSize size) {
    // Writing into an image another holder shares would first copy it whole:
    // a new image costs less, and leaves the holder its picture.
    if (image_.size() != size || !image_.isDetached()) image_ = QImage(size, QImage::Format_RGB32);
    return !image_.isNull();
}

bool RgbConverter::convertYuv(const PixelBuffer& picture) {
    const bool ownSize = image_.size() == QSize(picture.width(), picture.height());
    const PixelBuffer shown = ownSize ? picture : yuvScaler_.scale(picture, image_.width(), image_.height());
    return convertYuvToRgb32(shown, image_.bits(), static_cast<int>(image_.bytesPerLine()));
}

bool RgbConverter::convertBgra(const PixelBuffer& picture) {
    // QImage's RGB32 is 0xffRRGGBB per pixel: B, G, R, 0xff in memory.
    bgraScale_.reset(sws_getCachedContext(bgraScale_.release(), picture.width(), picture.height(),
                                          AV_PIX_FMT_BGRA, image_.width(), image_.height(), AV_PIX_FMT_BGRA,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!bgraScale_) return false;
    // libswscale scales RGB as YUV, and back: full range BT.709 both ways keeps the colours.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(bgraScale_.get(), bt709, 1, bt709, 1, 0, 1 << 16, 1 << 16);
    const std::uint8_t* planes[4] = {picture.plane(0), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.stride(0), 0, 0, 0};
    std::uint8_t* out[4] = {image_.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {static_cast<int>(image_.bytesPerLine()), 0, 0, 0};
    return sws_scale(bgraScale_.get(), planes, strides, 0, picture.height(), out, outStrides) > 0;
}

}  // namespace ov::kit
