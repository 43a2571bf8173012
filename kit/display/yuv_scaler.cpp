#include "kit/display/yuv_scaler.hpp"

namespace ov::kit {

namespace {

int half(int length) {
    return (length + 1) / 2;
}

}  // namespace

PixelBuffer YuvScaler::scale(const PixelBuffer& picture, int width, int height, YuvKernel kernel) {
    if (!picture || picture.format() == PixelFormat::bgra || width <= 0 || height <= 0) return {};
    if (!prepare({picture.width(), picture.height(), width, height})) return {};
    luma_->scale(picture.plane(0), picture.stride(0), scaled_.mutablePlane(0), scaled_.stride(0), kernel);
    if (picture.format() == PixelFormat::nv12) {
        chroma_->scalePairs(picture.plane(1), picture.stride(1), scaled_.mutablePlane(1),
                            scaled_.mutablePlane(2), scaled_.stride(1), kernel);
    } else {
        for (int p = 1; p < 3; ++p) {
            chroma_->scale(picture.plane(p), picture.stride(p), scaled_.mutablePlane(p), scaled_.stride(p),
                           kernel);
        }
    }
    return scaled_;
}

bool YuvScaler::prepare(const Sizes& sizes) {
    if (sizes != sizes_ || !luma_) {
        const double scaleX = static_cast<double>(sizes.sourceWidth) / sizes.targetWidth;
        const double scaleY = static_cast<double>(sizes.sourceHeight) / sizes.targetHeight;
        luma_.emplace(sizes.sourceWidth, sizes.sourceHeight, sizes.targetWidth, sizes.targetHeight, scaleX,
                      scaleY);
        chroma_.emplace(half(sizes.sourceWidth), half(sizes.sourceHeight), half(sizes.targetWidth),
                        half(sizes.targetHeight), scaleX, scaleY);
        sizes_ = sizes;
        scaled_ = {};
    }
    // Writing into a picture another holder has would change what it shows.
    if (!scaled_ || scaled_.holders() > 1) {
        scaled_ = PixelBuffer::allocate(PixelFormat::i420, sizes.targetWidth, sizes.targetHeight);
    }
    return static_cast<bool>(scaled_);
}

}  // namespace ov::kit
