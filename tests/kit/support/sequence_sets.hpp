#pragma once

#include <cstdint>

#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit::testing {

// A sequence parameter set of `codec` as a peer could write it, announcing
// pictures of width × height (H.264 rounds both up to whole macroblocks)
// under the set number `id`: a whole set that a decoder takes as it is (for
// HEVC, coding blocks of 8 to 64 samples, so sides that are multiples of 8).
// It is meant for checks of the size and the id, not for decoding pictures.
SharedBytes sequenceSet(VideoCodec codec, std::uint32_t width, std::uint32_t height, std::uint32_t id = 0);

// What else a peer's sequence set may announce.
struct SequenceShape {
    std::uint32_t width = 640;
    std::uint32_t height = 368;
    // H.264 profile_idc; chroma format and bit depths are written for the
    // profiles that carry them in the standard. HEVC sets are written alike
    // for every format.
    std::uint32_t profile = 100;
    std::uint32_t chromaFormat = 1;
    std::uint32_t bitDepth = 8;
    // H.264 max_num_ref_frames; for HEVC the pictures buffered besides the
    // current one (sps_max_dec_pic_buffering_minus1).
    std::uint32_t references = 1;
    bool croppedTo16 = false;  // shown as 16 × 16 of the coded size
    // Pictures the decoder may hold back to reorder them: for H.264 the
    // video usability information's max_num_reorder_frames and
    // max_dec_frame_buffering (0: as many as the references), written only
    // when one of them is set; for HEVC sps_max_num_reorder_pics and
    // sps_max_latency_increase_plus1.
    std::uint32_t reorder = 0;
    std::uint32_t decodeBuffering = 0;
    std::uint32_t latencyIncreasePlus1 = 0;
};

SharedBytes sequenceSet(VideoCodec codec, const SequenceShape& shape);

// An H.264 sequence set of `profile` that reads as 16240 × 16240 cropped to
// 16 × 16 when read without chroma fields for 134, 135 and 139 or with them
// for 144 (as libavcodec reads them), and as 16 × 32 when read the other way
// (as the standard has them).
SharedBytes h264SetReadTwoWays(std::uint32_t profile);

}  // namespace ov::kit::testing
