#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// What a sequence parameter set makes a decoder allocate: the coded size of
// its pictures, their sample format, and how many of them it keeps.
struct SequenceFormat {
    std::uint64_t width = 0;  // coded, in luma samples
    std::uint64_t height = 0;
    std::uint64_t chromaFormat = 0;  // chroma_format_idc: 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    std::uint64_t lumaBitDepth = 0;
    std::uint64_t chromaBitDepth = 0;
    // Pictures held at once while decoding: for H.264 the reference frames
    // (at least one) and the one being decoded; for HEVC the largest picture
    // buffer any sub-layer asks for (at least its reorder depth and the
    // current picture) and one more, which libavcodec allocates before it
    // bumps a picture out. An H.264 reorder depth (declared in the set's
    // video usability information, or guessed by libavcodec from the stream)
    // is not counted: our hosts never reorder, and what libavcodec keeps
    // beyond this is counted where it allocates it (PictureMemory).
    std::uint64_t pictures = 0;
    // The set lets the decoder hold pictures back to reorder them, which our
    // hosts never do: for H.264 a bitstream restriction in its video
    // usability information with max_num_reorder_frames above 0 or
    // max_dec_frame_buffering above the reference frames; for HEVC an
    // sps_max_num_reorder_pics above 0 or a latency increase above 0
    // (sps_max_latency_increase_plus1 above 1) for any sub-layer.
    bool reorders = false;
};

// The format a sequence parameter set announces, read bit for bit as
// libavcodec reads it: `nal` is the whole NAL unit (header included,
// emulation prevention bytes still in), as it comes from the peer. Nothing
// when it is not a sequence set of `codec`, ends before the fields above, or
// could be read otherwise by libavcodec than here: an H.264 set of a profile
// whose chroma fields libavcodec and the standard place differently (134,
// 135, 139 and 144), an H.264 set that reads otherwise with its emulation
// prevention bytes in (libavcodec reads it so when it fails to read it
// without), an H.264 set with an order type or a number of reference
// frames libavcodec refuses, or an H.264 set whose fields run into its stop
// bit or hold a value libavcodec reads with a table of short codes (beyond
// 30). The values are not bounded here.
std::optional<SequenceFormat> readSequenceFormat(VideoCodec codec, std::span<const std::uint8_t> nal);

}  // namespace ov::kit
