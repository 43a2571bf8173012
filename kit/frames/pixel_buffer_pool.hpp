#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "kit/frames/pixel_buffer.hpp"
#include "kit/frames/reusable_buffer.hpp"

namespace ov::kit {

// Buffers of one format and size, reused once every holder has let go of
// them, so that a steady stream of frames allocates no pixel memory.
class PixelBufferPool {
public:
    PixelBufferPool(PixelFormat format, int width, int height, std::size_t kept = 6);

    // A buffer nobody else holds; a new one when all are in use (kept by the
    // pool only up to `kept` buffers). Empty when the size cannot be allocated.
    PixelBuffer acquire();

private:
    PixelFormat format_;
    int width_;
    int height_;
    std::size_t kept_;
    std::mutex mutex_;
    std::vector<ReusableBuffer> buffers_;
};

}  // namespace ov::kit
