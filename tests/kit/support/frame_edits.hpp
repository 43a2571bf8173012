#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kit/frames/frame_records.hpp"

namespace ov::kit::testing {

// Changes a peer could make to our encoder's frames.

// `frame` with `units` put in front of its own, each preceded by its length as the frame form has it.
EncodedFrame withUnitsInFront(EncodedFrame frame, const std::vector<SharedBytes>& units);

// `sets` with each sequence set replaced by `replacement`.
std::vector<SharedBytes> withSequenceSet(VideoCodec codec, std::vector<SharedBytes> sets,
                                         const SharedBytes& replacement);

EncodedFrame withoutSets(EncodedFrame frame);

// Our picture parameter set `pictureSet` of `codec` under the set number `id` instead of its own.
SharedBytes withPictureSetId(VideoCodec codec, const SharedBytes& pictureSet, std::uint32_t id);

// `unit` with a start code and `hidden` after it: one unit to the frame
// form, two to a decoder's splitter.
SharedBytes hidingAfterStartCode(std::span<const std::uint8_t> unit, const SharedBytes& hidden);

// `frame` with its first unit hiding `hidden` after a start code.
EncodedFrame withHiddenInFirstUnit(EncodedFrame frame, const SharedBytes& hidden);

}  // namespace ov::kit::testing
