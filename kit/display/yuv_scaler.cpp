/*
 * Scales luma and chroma with separate plane scalers and writes I420 for either input layout. Each
 * call first prepares: a change in any of the four sizes rebuilds both scalers and drops the kept
 * picture, then a target is lent for writing.
 */
#include "kit/display/yuv_scaler.hpp"

namespace ov::kit {

namespace {

// Rounds up, so an odd length keeps a chroma sample for its last column or row: 5 gives 3.
int half(int length) {
    return (length + 1) / 2;
}

}  // namespace

PixelBuffer YuvScaler::scale(const PixelBuffer& picture, int width, int height, YuvKernel kernel) {
    if (!picture || picture.format() == PixelFormat::bgra || width <= 0 || height <= 0) return {};
    PixelBuffer scaled = prepare({picture.width(), picture.height(), width, height});
    if (!scaled) return {};
    luma_->scale(picture.plane(0), picture.stride(0), scaled.mutablePlane(0), scaled.stride(0), kernel);
    if (picture.format() == PixelFormat::nv12) {
        // One pass splits the interleaved pairs into planes 1 and 2; both are written with plane
        // 1's stride.
        chroma_->scalePairs(picture.plane(1), picture.stride(1), scaled.mutablePlane(1),
                            scaled.mutablePlane(2), scaled.stride(1), kernel);
    } else {
        for (int p = 1; p < 3; ++p) {
            chroma_->scale(picture.plane(p), picture.stride(p), scaled.mutablePlane(p), scaled.stride(p),
                           kernel);
        }
    }
    return scaled;
}

PixelBuffer YuvScaler::prepare(const Sizes& sizes) {
    if (sizes != sizes_ || !luma_) {
        const double scaleX = static_cast<double>(sizes.sourceWidth) / sizes.targetWidth;
        const double scaleY = static_cast<double>(sizes.sourceHeight) / sizes.targetHeight;
        luma_.emplace(sizes.sourceWidth, sizes.sourceHeight, sizes.targetWidth, sizes.targetHeight, scaleX,
                      scaleY);
        // With widths 5 to 3 the ratio stays 5/3, though the chroma planes go from 3 to 2.
        chroma_.emplace(half(sizes.sourceWidth), half(sizes.sourceHeight), half(sizes.targetWidth),
                        half(sizes.targetHeight), scaleX, scaleY);
        sizes_ = sizes;
        kept_.reset();
    }
    // Writing into a picture another holder has would change what it shows.
    if (kept_) {
        // When nothing can be lent, a new picture replaces the kept one below.
        if (PixelBuffer lent = kept_->lend()) return lent;
    }
    PixelBuffer fresh = PixelBuffer::allocate(PixelFormat::i420, sizes.targetWidth, sizes.targetHeight);
    if (!fresh) return {};
    return kept_.emplace(std::move(fresh)).lend();
}

}  // namespace ov::kit
