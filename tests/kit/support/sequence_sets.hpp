#pragma once

#include <cstdint>

#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit::testing {

// A sequence parameter set of `codec` as a peer could write it, announcing
// pictures of width × height (H.264 rounds both up to whole macroblocks)
// under the set number `id`: a whole set that a decoder takes as it is (for
// HEVC, coding blocks of 8 to 64 samples, so sides that are multiples of 8).
// It is meant for checks of the size and the id, not for decoding pictures.
SharedBytes sequenceSet(VideoCodec codec, std::uint32_t width, std::uint32_t height, std::uint32_t id = 0);

}  // namespace ov::kit::testing
