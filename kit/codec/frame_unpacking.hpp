#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "kit/codec/av_handles.hpp"
#include "kit/frames/shared_bytes.hpp"

namespace ov::kit {

// The NAL units of a received frame's `data`, each preceded there by its
// length as 4 bytes big-endian. Every length is checked before a byte is
// read: a zero length, one that runs past the end, bytes left over after the
// last unit, no unit at all, or more than `maxUnits` units (reading stops at
// the first one past the bound) throw VideoCodecError::decode. The bytes come
// from the peer and may be anything.
std::vector<std::span<const std::uint8_t>> lengthPrefixedUnits(
    std::span<const std::uint8_t> data, std::size_t maxUnits = std::numeric_limits<std::size_t>::max());

// The packet libavcodec's decoders read for one received frame: the given
// parameter sets, then the frame's units, each after a 4-byte Annex B start
// code. Empty parameter sets throw VideoCodecError::decode.
av::Packet unpackFrame(std::span<const SharedBytes> parameterSets,
                       std::span<const std::span<const std::uint8_t>> units);

}  // namespace ov::kit
