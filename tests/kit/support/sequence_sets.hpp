#pragma once

#include <cstdint>

#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit::testing {

// A sequence parameter set of `codec` as a peer could write it, announcing
// pictures of width × height (H.264 rounds both up to whole macroblocks)
// under the set number `id`. Its fields are complete up to the picture size
// and plausible beyond it; it is meant for checks of the size and the id,
// not for decoding pictures.
SharedBytes sequenceSet(VideoCodec codec, std::uint32_t width, std::uint32_t height, std::uint32_t id = 0);

}  // namespace ov::kit::testing
