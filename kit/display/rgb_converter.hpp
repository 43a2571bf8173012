#pragma once

#include <QImage>
#include <QSize>

#include "kit/codec/av_handles.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// Scales and converts pictures to 32-bit RGB images with libswscale: video
// range BT.709 YUV (NV12, I420) or BGRA in, full range RGB out. Keeps its
// scaler between pictures of the same size and form.
class RgbConverter {
public:
    // `image` at `size`; a null image when either is empty or the scaler cannot be made.
    QImage convert(const PixelBuffer& image, QSize size);

private:
    av::Scale scale_;
};

}  // namespace ov::kit
