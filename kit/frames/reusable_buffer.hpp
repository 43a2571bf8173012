#pragma once

#include <memory>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// One buffer of a pool, lent to one holder at a time. The holder's handle
// hands the pixels back when its last copy goes, with a release that the
// next `lend` acquires: whatever any thread did with the pixels happens
// before the next borrower rewrites them.
class ReusableBuffer {
public:
    explicit ReusableBuffer(PixelBuffer pixels);

    // A handle over the pixels when no earlier handle of them is still held;
    // empty otherwise, and always for empty pixels. The pixels' memory lives
    // as long as any handle does.
    PixelBuffer lend() const;

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

}  // namespace ov::kit
