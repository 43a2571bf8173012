/*
 * Lends one buffer's pixels as a wrapped handle whose owner, when the last copy goes, clears the
 * lent flag and so makes the pixels available again.
 */
#include "kit/frames/reusable_buffer.hpp"

#include <array>
#include <atomic>
#include <span>

namespace ov::kit {

// Shared with the deleter of a lent handle, so the pixels outlive the ReusableBuffer if need be.
struct ReusableBuffer::Slot {
    explicit Slot(PixelBuffer pixels) : pixels(std::move(pixels)) {}

    const PixelBuffer pixels;
    std::atomic<bool> lent{false};
};

ReusableBuffer::ReusableBuffer(PixelBuffer pixels) : slot_(std::make_shared<Slot>(std::move(pixels))) {}

PixelBuffer ReusableBuffer::lend() const {
    // The exchange tests and sets the flag in one step, so of two simultaneous callers only one
    // gets the pixels.
    if (!slot_->pixels || slot_->lent.exchange(true, std::memory_order_acquire)) return {};
    // The handle's owner: keeps the pixels' memory and hands them back once the handle's last copy goes.
    std::shared_ptr<void> handBack(
        slot_.get(), [slot = slot_](void*) { slot->lent.store(false, std::memory_order_release); });
    const PixelBuffer& pixels = slot_->pixels;
    std::array<PlaneMemory, 3> planes{};
    for (int p = 0; p < pixels.planeCount(); ++p) planes[p] = {pixels.mutablePlane(p), pixels.stride(p)};
    return PixelBuffer::wrap(pixels.format(), pixels.width(), pixels.height(),
                             std::span(planes.data(), static_cast<std::size_t>(pixels.planeCount())),
                             std::move(handBack));
}

}  // namespace ov::kit
