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

// Whether a NAL unit is a slice as our encoders write them, the only units
// the viewer's decoder takes in a frame's own data: for HEVC an IDR_N_LP (20)
// in a keyframe and a TRAIL_R (1) in any other frame, of layer 0 and the
// lowest temporal sub-layer; for H.264 an IDR slice (5) in a keyframe and a
// non-IDR slice (1) in any other frame, a reference (nal_ref_idc not 0).
// Every other kind (parameter sets, SEI, delimiters, filler, end of sequence
// or stream, data partitions, extensions, reserved and unspecified types) is
// taken out by toAccessUnit or never written; libavcodec keeps some of them
// (the user data of SEI, every parameter set by its id) for long after.
bool isSliceOurHostsSend(VideoCodec codec, std::span<const std::uint8_t> nal, bool keyframe);

// Whether `sets` is a parameter set list as our encoders write it with a
// keyframe: one of each kind in rank order (HEVC VPS, SPS, PPS; H.264 SPS,
// PPS), each with the unit header they write (HEVC layer 0 and the lowest
// temporal sub-layer, H.264 nal_ref_idc not 0). libavcodec keeps every set
// it is given, by its id, until its session ends.
bool isSetListOurHostsSend(VideoCodec codec, std::span<const SharedBytes> sets);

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
