#pragma once

#include <QImage>
#include <QSize>

#include "kit/codec/av_handles.hpp"
#include "kit/display/yuv_scaler.hpp"
#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// Converts pictures to 32-bit RGB images at the size they are shown at: video
// range BT.709 YUV (NV12, I420) or BGRA in, full range RGB out. YUV goes
// through the kit's own converter, at another size than its own after the
// kit's scaler; BGRA through libswscale, whose scaler is kept between pictures
// of the same size. The image is kept too: a picture of the size before is
// written into the same memory, unless someone still holds a copy of the
// image, which then keeps what it shows.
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
    bool convertYuv(const PixelBuffer& picture);
    bool convertBgra(const PixelBuffer& picture);

    YuvScaler yuvScaler_;
    av::Scale bgraScale_;
    QImage image_;
};

}  // namespace ov::kit
