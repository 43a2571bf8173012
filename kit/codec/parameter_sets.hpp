#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// How a field is written: `width` bits, or an Exp-Golomb code.
enum class FieldCoding : std::uint8_t { bits, unsignedExpGolomb, signedExpGolomb };

// One field of a parameter set as read, by its name in the standard (the
// NAL unit header's fields among them), with how it was written.
struct ParameterSetField {
    std::string_view name;
    std::int64_t value;
    FieldCoding coding = FieldCoding::bits;
    int width = 1;  // of a field of bits

    bool operator==(const ParameterSetField&) const = default;
};

struct ParameterSetReading {
    // Every field read, in order; a refused field is the last.
    std::vector<ParameterSetField> fields;
    // The field whose value our encoders never write, or where the unit ended
    // before its syntax did ("rbsp_trailing_bits" for anything after its last
    // field but the stop bit); empty when the set is taken.
    std::string_view refusedAt;

    bool taken() const { return refusedAt.empty(); }
};

// Reads a parameter set of `codec` (H.264 SPS or PPS; HEVC VPS, SPS or PPS)
// to its end, bit for bit as libavcodec reads it, and takes it only when
// every field holds a value our encoders write: the values that follow a
// host's settings (picture size and cropping, level, the motion vector
// range and frame numbering that follow from them, frame timing) within
// what a host of ours may set, every other field as libx264 and libx265
// write it at the settings our hosts use. Anything else is refused at the
// first field that differs, before libavcodec reads it: another profile,
// chroma format or bit depth, block sizes, scaling lists, extensions,
// fields of the video usability information our encoders leave out, data
// after the last field. An H.264 sequence set must bound reordering to none
// in its video usability information. `nal` is the whole NAL unit (header
// included, emulation prevention bytes still in); a unit of any other type
// is refused at its type.
ParameterSetReading readParameterSet(VideoCodec codec, std::span<const std::uint8_t> nal);

}  // namespace ov::kit
