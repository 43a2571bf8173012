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
// the rates a host offers (4, 12 and 25 Mb/s). Each size at every rate and
// frame rate, or (`everyCombination` false) each size at 60 frames a second
// and 12 Mb/s, the smallest also at 30 and 4 Mb/s, the smallest and the
// largest also at 60 and 25 Mb/s.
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
