#pragma once

#include <cstdint>

#include "kit/frames/pixel_buffer.hpp"

namespace ov::kit {

// Draws frame `tick` of the moving test picture into an NV12 buffer: a light
// grey field with a darker band on the left and a box, one third of the
// width and half the height, that moves right by 7 pixels a frame and bobs
// on a sine; its rows alternate between 9 plain rows and 9 rows of dark
// runs, and its upper 40 rows are tinted. Every value is exact, so tests can
// check pixels and the encoder always sees the same picture for a tick.
void drawSyntheticPicture(const PixelBuffer& buffer, std::int64_t tick);

}  // namespace ov::kit
