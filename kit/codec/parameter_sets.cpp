/*
 * Hands a unit to its codec's reader; any codec value but hevc goes to H.264's.
 */
#include "kit/codec/parameter_sets.hpp"

#include "kit/codec/parameter_set_reader.hpp"

namespace ov::kit {

ParameterSetReading readParameterSet(VideoCodec codec, std::span<const std::uint8_t> nal) {
    return codec == VideoCodec::hevc ? readHevcParameterSet(nal) : readH264ParameterSet(nal);
}

}  // namespace ov::kit
