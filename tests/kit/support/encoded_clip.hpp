#pragma once

#include <cstdint>
#include <vector>

#include "kit/codec/video_encoder.hpp"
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

// What a host asks of its encoder while a clip is made, before the frame of
// the index given (-1: never).
struct ClipRequests {
    int keyframeAt = -1;
    int bitrateChangeAt = -1;
    std::int64_t changedBitrate = 0;
};

// The first `count` pictures of the synthetic source at the settings' size,
// encoded one at a time at those settings, with the requests made.
std::vector<ClipFrame> encodeClip(const EncoderSettings& settings, int count, const ClipRequests& requests = {});

}  // namespace ov::kit::testing
