#include "kit/codec/sequence_format.hpp"

#include <algorithm>
#include <vector>

#include "kit/codec/rbsp_bits.hpp"

namespace ov::kit {

namespace {

constexpr int kH264SequenceSet = 7;
constexpr int kHevcSequenceSet = 33;

// The most reference frames libavcodec takes in an H.264 set.
constexpr std::uint64_t kMaxH264ReferenceFrames = 16;

// Profiles whose sets carry chroma format and bit depths, in the list both
// the standard and libavcodec give.
bool hasH264ChromaFields(std::uint64_t profile) {
    switch (profile) {
        case 44:
        case 83:
        case 86:
        case 100:
        case 110:
        case 118:
        case 122:
        case 128:
        case 138:
        case 244:
            return true;
        default:
            return false;
    }
}

// The standard gives chroma fields to 134, 135 and 139, libavcodec (5.1 and
// after) to 144 instead: the same bits make different pictures for the two.
bool decodersDisagreeOnProfile(std::uint64_t profile) {
    return profile == 134 || profile == 135 || profile == 139 || profile == 144;
}

void skipH264ScalingList(RbspBits& in, int size) {
    std::int64_t last = 8;
    std::int64_t next = 8;
    for (int j = 0; j < size && next != 0 && !in.failed(); ++j) {
        next = ((last + in.se()) % 256 + 256) % 256;
        last = next == 0 ? last : next;
    }
}

void skipH264HrdParameters(RbspBits& in) {
    const std::uint64_t schedules = in.shortUe() + 1;  // cpb_cnt_minus1
    in.skip(8);                                        // bit_rate_scale, cpb_size_scale
    for (std::uint64_t i = 0; i < schedules && !in.failed(); ++i) {
        in.ue();     // bit_rate_value_minus1
        in.ue();     // cpb_size_value_minus1
        in.skip(1);  // cbr_flag
    }
    in.skip(20);  // the lengths of the delays and the time offset
}

// Whether the video usability information lets the decoder reorder pictures.
bool h264VuiReorders(RbspBits& in, std::uint64_t referenceFrames) {
    constexpr std::uint64_t kExtendedSampleAspect = 255;
    if (in.bits(1) != 0 && in.bits(8) == kExtendedSampleAspect) in.skip(32);  // aspect ratio
    if (in.bits(1) != 0) in.skip(1);                                          // overscan
    if (in.bits(1) != 0) {                                                    // video signal type
        in.skip(4);
        if (in.bits(1) != 0) in.skip(24);  // colour description
    }
    if (in.bits(1) != 0) {  // chroma sample location
        in.shortUe();
        in.shortUe();
    }
    if (in.bits(1) != 0) in.skip(65);  // timing
    const bool nalHrd = in.bits(1) != 0;
    if (nalHrd) skipH264HrdParameters(in);
    const bool vclHrd = in.bits(1) != 0;
    if (vclHrd) skipH264HrdParameters(in);
    if (nalHrd || vclHrd) in.skip(1);   // low_delay_hrd_flag
    in.skip(1);                         // pic_struct_present_flag
    if (in.bits(1) == 0) return false;  // no bitstream restriction: libavcodec takes no depth from the set
    in.skip(1);                         // motion_vectors_over_pic_boundaries_flag
    for (int i = 0; i < 4; ++i) in.shortUe();  // byte, bit and motion vector bounds
    const std::uint64_t reorder = in.shortUe();
    const std::uint64_t buffering = in.shortUe();
    return reorder > 0 || buffering > referenceFrames;
}

// The set's format; with `throughVui`, read to the end of its video
// usability information, whether it reorders too.
std::optional<SequenceFormat> h264Format(RbspBits in, bool throughVui) {
    SequenceFormat format{.chromaFormat = 1, .lumaBitDepth = 8, .chromaBitDepth = 8};
    const std::uint64_t profile = in.bits(8);
    if (decodersDisagreeOnProfile(profile)) return std::nullopt;
    in.skip(16);  // constraint flags, level
    in.ue();      // seq_parameter_set_id
    if (hasH264ChromaFields(profile)) {
        format.chromaFormat = in.ue();
        if (format.chromaFormat == 3) in.skip(1);  // separate_colour_plane_flag
        format.lumaBitDepth = in.ue() + 8;
        format.chromaBitDepth = in.ue() + 8;
        in.skip(1);             // qpprime_y_zero_transform_bypass_flag
        if (in.bits(1) != 0) {  // seq_scaling_matrix_present_flag
            const int lists = format.chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists && !in.failed(); ++i) {
                if (in.bits(1) != 0) skipH264ScalingList(in, i < 6 ? 16 : 64);
            }
        }
    }
    in.ue();  // log2_max_frame_num_minus4
    const std::uint64_t pocType = in.ue();
    if (pocType == 0) {
        in.ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        in.skip(1);  // delta_pic_order_always_zero_flag
        in.se();     // offset_for_non_ref_pic
        in.se();     // offset_for_top_to_bottom_field
        const std::uint64_t cycle = in.ue();
        if (cycle > 255) return std::nullopt;
        for (std::uint64_t i = 0; i < cycle && !in.failed(); ++i) in.se();
    } else if (pocType != 2) {
        return std::nullopt;
    }
    const std::uint64_t referenceFrames = in.ue();
    if (referenceFrames > kMaxH264ReferenceFrames) return std::nullopt;
    in.skip(1);  // gaps_in_frame_num_value_allowed_flag
    const std::uint64_t widthInMacroblocks = in.ue() + 1;
    const std::uint64_t heightInMapUnits = in.ue() + 1;
    const std::uint64_t frameMacroblocksOnly = in.bits(1);
    if (throughVui) {
        if (frameMacroblocksOnly == 0) in.skip(1);  // mb_adaptive_frame_field_flag
        in.skip(1);                                 // direct_8x8_inference_flag
        if (in.bits(1) != 0) {                      // frame cropping
            for (int i = 0; i < 4; ++i) in.ue();
        }
        format.reorders = in.bits(1) != 0 && h264VuiReorders(in, referenceFrames);
        if (in.tookStopBit()) return std::nullopt;
    }
    if (in.failed()) return std::nullopt;
    format.width = widthInMacroblocks * 16;
    format.height = heightInMapUnits * 16 * (2 - frameMacroblocksOnly);
    format.pictures = std::max<std::uint64_t>(referenceFrames, 1) + 1;
    return format;
}

bool sameFormat(const SequenceFormat& a, const SequenceFormat& b) {
    return a.width == b.width && a.height == b.height && a.chromaFormat == b.chromaFormat &&
           a.lumaBitDepth == b.lumaBitDepth && a.chromaBitDepth == b.chromaBitDepth &&
           a.pictures == b.pictures;
}

// libavcodec reads a set it cannot read otherwise once more with its
// emulation prevention bytes in: both readings must agree on the format.
// Video usability information is left out of the second reading: its
// timing fields (a tick of 1 is 00 00 00 01) always hold prevention bytes,
// which shift everything after them.
std::optional<SequenceFormat> h264FormatEitherWay(std::span<const std::uint8_t> payload) {
    const bool hasPreventionBytes = withoutEmulationPrevention(payload).size() != payload.size();
    const auto format = h264Format(RbspBits(payload), true);
    if (!format || !hasPreventionBytes) return format;
    const auto asStored = h264Format(RbspBits(payload, PreventionBytes::kept), false);
    if (!asStored || !sameFormat(*format, *asStored)) return std::nullopt;
    return format;
}

std::optional<SequenceFormat> hevcFormat(RbspBits in) {
    in.skip(4);  // sps_video_parameter_set_id
    const auto subLayers = static_cast<int>(in.bits(3));
    in.skip(1);   // sps_temporal_id_nesting_flag
    in.skip(88);  // general profile space, tier, profile, compatibility and constraint flags
    in.skip(8);   // general_level_idc
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = in.bits(1) != 0;
        levelPresent[i] = in.bits(1) != 0;
    }
    if (subLayers > 0) in.skip(2 * (8 - subLayers));  // reserved_zero_2bits
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) in.skip(88);
        if (levelPresent[i]) in.skip(8);
    }
    in.ue();  // sps_seq_parameter_set_id
    SequenceFormat format;
    format.chromaFormat = in.ue();
    if (format.chromaFormat == 3 && in.bits(1) != 0) format.chromaFormat = 0;  // separate colour planes
    format.width = in.ue();
    format.height = in.ue();
    if (in.bits(1) != 0) {  // conformance_window_flag
        for (int i = 0; i < 4; ++i) in.ue();
    }
    format.lumaBitDepth = in.ue() + 8;
    format.chromaBitDepth = in.ue() + 8;
    in.ue();  // log2_max_pic_order_cnt_lsb_minus4
    const bool everySubLayer = in.bits(1) != 0;
    std::uint64_t buffered = 0;
    for (int i = everySubLayer ? 0 : subLayers; i <= subLayers; ++i) {
        const std::uint64_t buffering = in.ue() + 1;  // sps_max_dec_pic_buffering_minus1
        const std::uint64_t reorder = in.ue();        // sps_max_num_reorder_pics
        const std::uint64_t latency = in.ue();        // sps_max_latency_increase_plus1
        buffered = std::max({buffered, buffering, reorder + 1});
        // libx265 writes a latency increase of 0 as 1.
        format.reorders = format.reorders || reorder > 0 || latency > 1;
    }
    if (in.failed()) return std::nullopt;
    format.pictures = buffered + 1;
    return format;
}

}  // namespace

std::optional<SequenceFormat> readSequenceFormat(VideoCodec codec, std::span<const std::uint8_t> nal) {
    if (codec == VideoCodec::hevc) {
        if (nal.size() < 2 || ((nal[0] >> 1) & 0x3F) != kHevcSequenceSet) return std::nullopt;
        return hevcFormat(RbspBits(nal.subspan(2)));
    }
    if (nal.empty() || (nal[0] & 0x1F) != kH264SequenceSet) return std::nullopt;
    return h264FormatEitherWay(nal.subspan(1));
}

}  // namespace ov::kit
