#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kit/codec/parameter_sets.hpp"
#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// What the slices of a picture must fit, from the parameter sets they decode
// under: the picture in coding blocks (HEVC coding tree blocks, H.264
// macroblocks) and, for HEVC, whether each row of them after the first
// starts a substream of its own (entropy_coding_sync_enabled_flag).
struct SliceLayout {
    VideoCodec codec = VideoCodec::h264;
    std::int64_t blockColumns = 0;
    std::int64_t blockRows = 0;
    bool rowSubstreams = false;

    bool operator==(const SliceLayout&) const = default;
};

// The layout of a keyframe's parameter sets, each taken by readParameterSet;
// nothing when a set is missing or refused.
std::optional<SliceLayout> sliceLayoutOf(VideoCodec codec, std::span<const SharedBytes> sets);

// Reads the header of a slice (`nal`, the whole NAL unit, emulation
// prevention bytes still in) bit for bit as libavcodec reads it, and takes
// it only when every field holds a value our encoders write under `layout`
// at the settings our hosts use: set ids 0; for HEVC a first slice segment
// of its picture, one entry point per row of coding tree blocks after the
// first with row substreams (none without), each inside the slice's data;
// for H.264 a slice that starts a row of macroblocks. Refused at the first
// field that differs, or where the header runs past the unit's end or past
// kMaxSliceHeaderBytes, or leaves no data after it.
ParameterSetReading readSliceHeader(const SliceLayout& layout, std::span<const std::uint8_t> nal);

// The longest slice header read: an entry point per row of a picture of the
// largest side (kMaxPictureSide, rows of 16) at up to 32 bits each, and the
// fields before them.
inline constexpr std::size_t kMaxSliceHeaderBytes = 16384 / 16 * 4 + 256;

// Whether the slices among a frame's units (other units are passed over)
// are laid out as our encoders write them under `layout`, each header taken
// by readSliceHeader: for HEVC one slice segment for the picture; for H.264
// one slice, or two (libx264's two slice threads), the first from the first
// macroblock and the second from the middle row (rows + 1) / 2.
bool slicesFitLayout(const SliceLayout& layout, std::span<const std::span<const std::uint8_t>> units);

// The per-codec readers behind readSliceHeader.
ParameterSetReading readH264SliceHeader(const SliceLayout& layout, std::span<const std::uint8_t> nal);
ParameterSetReading readHevcSliceHeader(const SliceLayout& layout, std::span<const std::uint8_t> nal);

}  // namespace ov::kit
