/*
 * Hands out the first free buffer it keeps, searching under one lock, and allocates only when none
 * is free.
 */
#include "kit/frames/pixel_buffer_pool.hpp"

namespace ov::kit {

PixelBufferPool::PixelBufferPool(PixelFormat format, int width, int height, std::size_t kept)
    : format_(format), width_(width), height_(height), kept_(kept) {}

PixelBuffer PixelBufferPool::acquire() {
    std::lock_guard lock(mutex_);
    for (const ReusableBuffer& buffer : buffers_) {
        if (PixelBuffer lent = buffer.lend()) return lent;
    }
    PixelBuffer fresh = PixelBuffer::allocate(format_, width_, height_);
    // Beyond the limit the fresh buffer goes out untracked, so its memory is freed with its last
    // copy.
    if (!fresh || buffers_.size() >= kept_) return fresh;
    return buffers_.emplace_back(std::move(fresh)).lend();
}

}  // namespace ov::kit
