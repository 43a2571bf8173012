#pragma once

#include <cstdint>
#include <span>

#include "kit/codec/av_handles.hpp"
#include "kit/frames/shared_bytes.hpp"

namespace ov::kit {

// The packet libavcodec's decoders read for one received frame: the given
// parameter sets, then the NAL units of `data` (each preceded there by its
// length as 4 bytes big-endian), each after a 4-byte Annex B start code.
// Every length is checked before a byte is read: a zero length, one that
// runs past the end, or bytes left over after the last unit, and empty
// parameter sets or data, throw VideoCodecError::decode. The bytes come from
// the peer and may be anything.
av::Packet unpackFrame(std::span<const SharedBytes> parameterSets, std::span<const std::uint8_t> data);

}  // namespace ov::kit
