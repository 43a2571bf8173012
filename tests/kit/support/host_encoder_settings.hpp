#pragma once

#include <cstdint>
#include <vector>

#include "kit/codec/video_encoder.hpp"
#include "kit/frames/frame_records.hpp"
#include "kit/frames/shared_bytes.hpp"

namespace ov::kit::testing {

// The settings our hosts encode at, for checks of what our encoders write:
// sizes from the smallest the encoders take to 5K (5120 × 2880), even as
// screens are captured, multiples of 16 and not; 30 and 60 frames a second;
// the rates a host encodes at (kHostRates, the qualities its settings
// offer). Each size at every rate and frame rate, or (`everyCombination`
// false) each size at 60 frames a second: up to 1366 × 768 and at the
// largest at every rate, the others at the middle one; the smallest also at
// 30 frames a second and the lowest rate.
std::vector<EncoderSettings> hostEncoderSettings(VideoCodec codec, bool everyCombination);

// The frames our encoder writes at `settings` in a clip of ten in which the
// host asks for a keyframe before the sixth and then changes the rate (to
// the lowest it offers, or from it to the highest) before the ninth: the
// frames after a keyframe until the encoder's references settle, twice.
std::vector<EncodedFrame> framesWritten(const EncoderSettings& settings);

// Every parameter set our encoder writes at `settings` in a short clip in
// which the host asks for a keyframe and then changes the rate (to the
// lowest it offers, or from it to the highest), in the order written.
std::vector<SharedBytes> parameterSetsWritten(const EncoderSettings& settings);

}  // namespace ov::kit::testing
