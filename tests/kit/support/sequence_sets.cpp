#include "tests/kit/support/sequence_sets.hpp"

#include <vector>

#include "tests/kit/support/bit_writer.hpp"
#include "tests/kit/support/parameter_set_writer.hpp"

namespace ov::kit::testing {

namespace {

bool h264HasChromaFields(std::uint32_t profile) {
    for (const std::uint32_t p : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135}) {
        if (p == profile) return true;
    }
    return false;
}

// Cropping in 4:2:0 chroma units: nothing off the left and top.
void cropTo16(BitWriter& out, std::uint32_t codedWidth, std::uint32_t codedHeight) {
    out.ue(0);
    out.ue((codedWidth - 16) / 2);
    out.ue(0);
    out.ue((codedHeight - 16) / 2);
}

// Video usability information with nothing but its bitstream restriction.
void writeH264Restriction(BitWriter& out, const SequenceShape& shape) {
    out.bits(0, 5);  // no aspect ratio, overscan, signal type, chroma location or timing
    out.bits(0, 3);  // no HRD parameters, no picture structure
    out.bits(1, 1);  // bitstream_restriction_flag
    out.bits(1, 1);  // motion vectors over picture boundaries
    out.ue(0);       // max_bytes_per_pic_denom
    out.ue(0);       // max_bits_per_mb_denom
    out.ue(10);      // log2_max_mv_length_horizontal
    out.ue(10);      // log2_max_mv_length_vertical
    out.ue(shape.reorder);
    out.ue(shape.decodeBuffering != 0 ? shape.decodeBuffering : shape.references);
}

SharedBytes h264SequenceSet(const SequenceShape& shape, std::uint32_t id) {
    BitWriter out;
    out.bits(shape.profile, 8);
    out.bits(shape.profile == 66 ? 0xC0 : 0, 8);
    out.bits(51, 8);  // level 5.1
    out.ue(id);
    if (h264HasChromaFields(shape.profile)) {
        out.ue(shape.chromaFormat);
        if (shape.chromaFormat == 3) out.bits(0, 1);  // one colour plane
        out.ue(shape.bitDepth - 8);
        out.ue(shape.bitDepth - 8);
        out.bits(0, 1);  // no transform bypass
        out.bits(0, 1);  // no scaling matrices
    }
    out.ue(0);  // log2_max_frame_num_minus4
    out.ue(2);  // pic_order_cnt_type
    out.ue(shape.references);
    out.bits(0, 1);
    const std::uint32_t widthInBlocks = (shape.width + 15) / 16;
    const std::uint32_t heightInBlocks = (shape.height + 15) / 16;
    out.ue(widthInBlocks - 1);
    out.ue(heightInBlocks - 1);
    out.bits(1, 1);  // frame_mbs_only_flag
    out.bits(1, 1);  // direct_8x8_inference_flag
    out.bits(shape.croppedTo16 ? 1 : 0, 1);
    if (shape.croppedTo16) cropTo16(out, widthInBlocks * 16, heightInBlocks * 16);
    const bool restricted = shape.reorder != 0 || shape.decodeBuffering != 0;
    out.bits(restricted ? 1 : 0, 1);  // VUI
    if (restricted) writeH264Restriction(out, shape);
    return nalUnit({0x67}, out.finish());
}

SharedBytes hevcSequenceSet(const SequenceShape& shape, std::uint32_t id) {
    const bool main = shape.chromaFormat == 1 && shape.bitDepth == 8;
    BitWriter out;
    out.bits(0, 4);  // sps_video_parameter_set_id
    out.bits(0, 3);  // one sub-layer
    out.bits(1, 1);
    out.bits(main ? 1 : 4, 8);                     // profile space, tier, Main or Range extensions profile
    out.bits(main ? 0x60000000 : 0x08000000, 32);  // compatible with Main and Main 10, or with RExt
    out.bits(0x9, 4);                              // progressive, frame only
    out.bits(0, 44);
    out.bits(186, 8);  // level 6.2
    out.ue(id);
    out.ue(shape.chromaFormat);
    if (shape.chromaFormat == 3) out.bits(0, 1);  // one colour plane
    out.ue(shape.width);
    out.ue(shape.height);
    out.bits(shape.croppedTo16 ? 1 : 0, 1);  // conformance window
    if (shape.croppedTo16) cropTo16(out, shape.width, shape.height);
    out.ue(shape.bitDepth - 8);  // luma
    out.ue(shape.bitDepth - 8);  // chroma
    out.ue(4);                   // log2_max_pic_order_cnt_lsb_minus4
    out.bits(1, 1);              // sub-layer ordering info present
    out.ue(shape.references);    // max_dec_pic_buffering_minus1
    out.ue(shape.reorder);       // max_num_reorder_pics
    out.ue(shape.latencyIncreasePlus1);
    out.ue(0);       // coding blocks from 8 × 8
    out.ue(3);       // to 64 × 64
    out.ue(0);       // transform blocks from 4 × 4
    out.ue(3);       // to 32 × 32
    out.ue(1);       // max_transform_hierarchy_depth_inter
    out.ue(1);       // max_transform_hierarchy_depth_intra
    out.bits(0, 1);  // no scaling lists
    out.bits(1, 1);  // asymmetric motion partitions
    out.bits(1, 1);  // sample adaptive offset
    out.bits(0, 1);  // no PCM
    out.ue(0);       // no short-term reference picture sets
    out.bits(0, 1);  // no long-term reference pictures
    out.bits(1, 1);  // temporal motion vector prediction
    out.bits(1, 1);  // strong intra smoothing
    out.bits(0, 1);  // no VUI
    out.bits(0, 1);  // no extensions
    return nalUnit({0x42, 0x01}, out.finish());
}

}  // namespace

SharedBytes sequenceSet(VideoCodec codec, std::uint32_t width, std::uint32_t height, std::uint32_t id) {
    const SequenceShape shape{.width = width, .height = height, .profile = 66};
    return codec == VideoCodec::hevc ? hevcSequenceSet(shape, id) : h264SequenceSet(shape, id);
}

SharedBytes sequenceSet(VideoCodec codec, const SequenceShape& shape) {
    return codec == VideoCodec::hevc ? hevcSequenceSet(shape, 0) : h264SequenceSet(shape, 0);
}

SharedBytes h264SetReadTwoWays(std::uint32_t profile) {
    constexpr std::uint32_t kHugeBlocks = 16240 / 16;
    BitWriter out;
    out.bits(profile, 8);
    out.bits(0, 8);
    out.bits(51, 8);
    out.ue(0);  // seq_parameter_set_id
    if (profile == 144) {
        // 4:2:0 at 8 bits, no transform bypass, no scaling matrices: read
        // without chroma fields, these are the frame number's length, order
        // type 0 and its length, and the first bits of 6 reference frames.
        out.ue(1);
        out.ue(0);
        out.ue(0);
        out.bits(0, 2);
        out.ue(0);  // log2_max_frame_num_minus4
        out.ue(0);  // pic_order_cnt_type
        out.ue(0);  // log2_max_pic_order_cnt_lsb_minus4
        out.ue(2);  // max_num_ref_frames
        out.bits(0, 1);
    } else {
        // Read with chroma fields, these are 4:0:0 at 8 bits with transform
        // bypass, and the sizes after them the frame number's length and
        // the order type.
        out.ue(0);  // log2_max_frame_num_minus4
        out.ue(0);  // pic_order_cnt_type
        out.ue(0);  // log2_max_pic_order_cnt_lsb_minus4
        out.ue(0);  // max_num_ref_frames
        out.bits(0, 1);
    }
    out.ue(kHugeBlocks - 1);
    out.ue(kHugeBlocks - 1);
    out.bits(1, 1);  // frame_mbs_only_flag
    out.bits(1, 1);  // direct_8x8_inference_flag
    out.bits(1, 1);
    cropTo16(out, 16240, 16240);
    out.bits(0, 1);  // no VUI
    return nalUnit({0x67}, out.finish());
}

}  // namespace ov::kit::testing
