#pragma once

#include <QImage>
#include <QSize>

#include "kit/codec/av_handles.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// Converts pictures to 32-bit RGB images at the size they are shown at: video
// range BT.709 YUV (NV12, I420) or BGRA in, full range RGB out. YUV at its own
// size goes through the kit's own converter; scaling and BGRA through
// libswscale, whose scaler is kept between pictures of the same size and form.
// The image is kept too: a picture of the size before is written into the same
// memory, unless someone still holds a copy of the image, which then keeps
// what it shows.
class RgbConverter {
public:
    // `picture` at `size`, marked with `devicePixelRatio`; a null image when
    // either is empty or the conversion fails. Valid until the next call.
    const QImage& convert(const PixelBuffer& picture, QSize size, qreal devicePixelRatio = 1.0);
    // The image of the last conversion.
    const QImage& image() const { return image_; }

private:
    // Makes image_ an image of `size` that only the converter holds.
    bool prepareImage(QSize size);
    bool scale(const PixelBuffer& picture);

    av::Scale scale_;
    QImage image_;
};

}  // namespace ov::kit
