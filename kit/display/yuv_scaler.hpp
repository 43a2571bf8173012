#pragma once

#include <optional>

#include "kit/display/plane_scaler.hpp"
#include "kit/display/yuv_to_rgb32.hpp"
#include "kit/frames/pixel_buffer.hpp"
#include "kit/frames/reusable_buffer.hpp"

namespace ov::kit {

// Scales 4:2:0 pictures (I420, NV12) to I420 of another size, each plane with
// a PlaneScaler: shrinking averages the area each sample covers, enlarging
// interpolates linearly. Chroma samples are taken as centred on their 2 × 2
// block of luma, and scaled by the picture's ratio. The filters and the
// picture made are kept between pictures of the same sizes; the picture is
// written again unless someone still holds it, who then keeps what it shows.
// One thread with AVX2 takes about half a millisecond for 1080p to 1280 × 720
// (twice that with SSE2), where libswscale's bilinear scaler takes two.
class YuvScaler {
public:
    // `picture` at `width` × `height`; an empty buffer for an empty picture,
    // one in BGRA or an empty size.
    PixelBuffer scale(const PixelBuffer& picture, int width, int height,
                      YuvKernel kernel = fastestYuvKernel());

private:
    struct Sizes {
        int sourceWidth = 0;
        int sourceHeight = 0;
        int targetWidth = 0;
        int targetHeight = 0;
        bool operator==(const Sizes&) const = default;
    };
    // The scalers for pictures of `sizes`, and a picture of theirs that
    // nobody else holds; empty when none can be made.
    PixelBuffer prepare(const Sizes& sizes);

    Sizes sizes_;
    std::optional<PlaneScaler> luma_;
    std::optional<PlaneScaler> chroma_;
    std::optional<ReusableBuffer> kept_;
};

}  // namespace ov::kit
