#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/frames/pixel_buffer.hpp"

struct _XDisplay;  // Xlib's Display

namespace ov::testing {

// A picture of which every pixel changes from one number to the next, as a
// video playing over the whole screen: smooth colour waves and a chequer of
// sharp edges, all drifting diagonally, with the picture's number in the
// frame-number code at the top left.

// Draws picture `number` into BGRA rows.
void draw_moving_picture(std::uint32_t number, std::uint8_t* bgra, int stride, int width, int height);

// Luma PSNR, in dB, of a decoded picture against the exact BT.709
// video-range luma of picture `number` as drawn.
double moving_picture_psnr(std::uint32_t number, const kit::PixelBuffer& decoded);

// Paints moving pictures over a whole X screen through shared memory.
class MovingPicturePainter {
public:
    // Nothing when the display cannot be reached or has no shared-memory images.
    static std::unique_ptr<MovingPicturePainter> open(const std::string& xDisplay);
    ~MovingPicturePainter();

    MovingPicturePainter(const MovingPicturePainter&) = delete;
    MovingPicturePainter& operator=(const MovingPicturePainter&) = delete;

    // Paints picture `number` and returns once the X server has drawn it.
    void paint(std::uint32_t number);

private:
    struct Image;
    MovingPicturePainter(_XDisplay* display, std::unique_ptr<Image> image);

    _XDisplay* display_;
    std::unique_ptr<Image> image_;
};

}  // namespace ov::testing
