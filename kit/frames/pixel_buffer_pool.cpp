#include "kit/frames/pixel_buffer_pool.hpp"

#include <atomic>

namespace ov::kit {

PixelBufferPool::PixelBufferPool(PixelFormat format, int width, int height, std::size_t kept)
    : format_(format), width_(width), height_(height), kept_(kept) {}

PixelBuffer PixelBufferPool::acquire() {
    std::lock_guard lock(mutex_);
    for (const PixelBuffer& buffer : buffers_) {
        if (buffer.holders() == 1) {
            // The last holder let go with a release; this pairs with it before the pixels are rewritten.
            std::atomic_thread_fence(std::memory_order_acquire);
            return buffer;
        }
    }
    PixelBuffer fresh = PixelBuffer::allocate(format_, width_, height_);
    if (fresh && buffers_.size() < kept_) buffers_.push_back(fresh);
    return fresh;
}

}  // namespace ov::kit
