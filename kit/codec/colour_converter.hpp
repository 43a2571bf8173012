#pragma once

#include "kit/codec/av_handles.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// Converts whole images into the format and size of a target picture with
// BT.709 coefficients. Screen images (BGRA) going into I420 of their own size
// take the kit's own converter; everything else libswscale, split into
// horizontal slices over a pool of threads, whose scaling context is kept
// while the source's format and size stay the same.
class ColourConverter {
public:
    // False when the image cannot be converted (an empty image, a format or
    // size the converter does not take, no memory).
    bool convert(const PixelBuffer& image, AVFrame& target);

private:
    bool prepare(const PixelBuffer& image, const AVFrame& target);

    av::Scale context_;
    AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    AVPixelFormat targetFormat_ = AV_PIX_FMT_NONE;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
};

}  // namespace ov::kit
