#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// The shape of the frames our hosts send, the only shape the viewer's
// decoder takes. libavcodec keeps a record of a few KiB for every unit of a
// packet until its session ends, holds non-picture units (SEI) until a
// picture starts, and keeps a table entry for every emulation prevention
// byte: a frame of another shape costs memory its bytes do not show.
//
// A frame's own data holds slices only, of the kinds our encoders write
// (see isSliceOurHostsSend); a unit of any other kind is refused, whatever
// its size: libavcodec keeps the user data of every SEI until a picture
// starts, so SEI before a slice it refuses would pile up frame after frame,
// and it keeps every parameter set by its id until its session ends.
//
// Our encoders, at 1080p, 4K and 5K, on every kind of picture: libx264 with
// its two slice threads writes two slices a frame, libx265 one; with their
// parameter sets that is at most four units, and no unit besides the sets
// and the slices (the sets, of under 50 bytes, are the largest of them).
// Emulation prevention bytes: up to 1,610 in a frame (cabac_zero_words
// padding of a still 4K picture, a third of its bytes), and in larger
// frames at most 1 in 80 bytes. The bounds leave room on every count.
struct FrameShape {
    // Units of one frame, a keyframe's parameter sets among them.
    static constexpr std::size_t kMaxUnits = 32;
    static constexpr std::size_t kMaxSlices = 16;
    // Bytes of a unit that is no slice (a parameter set, an SEI...).
    static constexpr std::size_t kMaxNonSliceBytes = 16 << 10;
    // Emulation prevention bytes: this many in any frame, and one more for
    // every kBytesPerEscape bytes of it.
    static constexpr std::size_t kEscapeAllowance = 16384;
    static constexpr std::size_t kBytesPerEscape = 64;
};

// Whether the units the decoder reads for one frame, `sets` (the parameter
// sets a keyframe brings, whose kinds are checked where they are taken) then
// `units` (the frame's own, all slices of the kinds our hosts send in a
// keyframe, or in another frame when `keyframe` is false), keep within the
// bounds above and hold at least one slice.
bool hasFrameShape(VideoCodec codec, bool keyframe, std::span<const SharedBytes> sets,
                   std::span<const std::span<const std::uint8_t>> units);

}  // namespace ov::kit
