#pragma once

#include <QWidget>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// What the display sink draws with: a widget that shows one picture, fitted
// to its size on black. Used on the GUI thread only.
class FrameView {
public:
    virtual ~FrameView() = default;

    virtual QWidget* widget() = 0;
    // Shows `image` (BGRA, NV12 or I420) from the next paint on.
    virtual void showFrame(const PixelBuffer& image) = 0;
    // Shows nothing but black.
    virtual void clearFrame() = 0;
};

}  // namespace ov::kit
