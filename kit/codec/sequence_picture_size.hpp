#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// The coded size of the pictures of a sequence, in luma samples.
struct SequencePictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The picture size a sequence parameter set announces: `nal` is the whole NAL
// unit (header included, emulation prevention bytes still in), as it comes
// from the peer. Nothing when it is not a sequence set of `codec` or ends
// before its size.
std::optional<SequencePictureSize> sequencePictureSize(VideoCodec codec, std::span<const std::uint8_t> nal);

}  // namespace ov::kit
