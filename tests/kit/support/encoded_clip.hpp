#pragma once

#include <cstdint>
#include <vector>

#include "kit/frames/frame_records.hpp"

namespace ov::kit::testing {

// One picture of the synthetic source and the compressed frame our encoder made of it.
struct ClipFrame {
    CapturedFrame captured;
    EncodedFrame encoded;
};

// The first `count` pictures of the synthetic source at the given size,
// encoded one at a time with the kit's encoder at 12 Mb/s and 30 fps: the
// first frame is a keyframe with parameter sets, the rest are delta frames.
std::vector<ClipFrame> encodeClip(VideoCodec codec, std::int32_t width, std::int32_t height, int count);

}  // namespace ov::kit::testing
