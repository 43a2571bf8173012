#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// The NAL units of an Annex B byte stream (start codes 00 00 01 or
// 00 00 00 01), without their start codes and trailing zero bytes.
std::vector<std::span<const std::uint8_t>> splitAnnexB(std::span<const std::uint8_t> stream);

// Whether a NAL unit given on its own (as the frame form and the parameter
// sets carry them) holds what a decoder's splitter takes for the start of
// another unit: 00 00 00, 00 00 01 or 00 00 02 anywhere in it, or a zero
// last byte. No well-formed unit does (emulation prevention breaks such
// runs, and a unit's last byte holds its stop bit or the 03 that follows
// trailing zeros), so a unit that does hides another behind it.
bool hidesStartCode(std::span<const std::uint8_t> nal);

enum class NalRole { parameterSet, delimiterOrSei, picture };

// What a NAL unit is to the frame form we send.
NalRole nalRole(VideoCodec codec, std::span<const std::uint8_t> nal);

// Whether a NAL unit holds a slice of a picture, the only units libavcodec
// decodes pictures from: for HEVC the slice segments of types 0-9 and
// 16-21, for H.264 the slices of types 1 and 5 (not the data partitions it
// does not decode).
bool isSlice(VideoCodec codec, std::span<const std::uint8_t> nal);

// Whether a NAL unit is of a kind our encoders write into a frame, the only
// kinds the viewer's decoder takes: a parameter set or a slice. Every other
// kind (SEI, delimiters, filler, end of sequence or stream, data partitions,
// extensions, reserved and unspecified types) is dropped by toAccessUnit or
// never written; libavcodec keeps some of them (the user data of SEI) until a
// picture starts.
bool isKindOurHostsSend(VideoCodec codec, std::span<const std::uint8_t> nal);

// Position of a parameter set in the order a keyframe lists them: HEVC VPS,
// SPS, PPS; H.264 SPS, PPS.
int parameterSetRank(VideoCodec codec, std::span<const std::uint8_t> nal);

// One access unit in the form the frames carry.
struct AccessUnit {
    std::vector<SharedBytes> parameterSets;  // in rank order
    SharedBytes data;                        // 4-byte big-endian length before each NAL unit
};

// Takes an encoder's Annex B output apart: parameter sets out, delimiters and
// SEI dropped, the picture NAL units length-prefixed.
AccessUnit toAccessUnit(VideoCodec codec, std::span<const std::uint8_t> annexB);

}  // namespace ov::kit
