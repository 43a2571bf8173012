#pragma once

#include <vector>

#include "kit/codec/video_encoder.hpp"
#include "kit/frames/frame_records.hpp"

namespace ov::kit {

// The first `count` pictures of the synthetic source at the settings' size,
// encoded one at a time at those settings; only the compressed frames are
// kept, so that long clips of large pictures stay small.
std::vector<EncodedFrame> encodeSyntheticStream(const EncoderSettings& settings, int count);

}  // namespace ov::kit
