#include "kit/codec/parameter_set_reader.hpp"

namespace ov::kit {

namespace {

constexpr int kSequenceSet = 7;
constexpr int kPictureSet = 8;

// libx264 at the settings our hosts use: the High profile (CABAC and 8×8
// transforms), 4:2:0 at 8 bits, one reference frame, no B-frames.
constexpr std::int64_t kHighProfile = 100;

// libx264 picks the level from the picture size, the frame rate and the
// rate: our hosts' settings give levels 2.1 to 6; up to 6.2 for larger
// pictures.
constexpr Allowed kLevels{21, 62};
// Sides up to 8192 samples, in macroblocks: a 5K picture (5120 × 2880) has
// 320 × 180, and a host's screen may be larger still (the picture memory
// bounds what is decoded).
constexpr Allowed kMacroblocksMinus1{0, 8192 / 16 - 1};
// Cropping in 4:2:0 chroma samples: what rounding an even side up to whole
// macroblocks adds, off the right and the bottom.
constexpr Allowed kCropEnd{0, 7};
// libx264 bounds motion vectors by the level.
constexpr Allowed kMotionVectorLengthLog2{10, 15};
// Frame timing: one tick, two a frame, up to 240 frames a second.
constexpr Allowed kTimeScale{2, 480, 2};

void readVui(ParameterSetReader& in) {
    readVideoSignal(in, "matrix_coefficients");
    in.flag("timing_info_present_flag", true);
    in.u("num_units_in_tick", 32, only(1));
    in.u("time_scale", 32, kTimeScale);
    in.flag("fixed_frame_rate_flag", true);
    in.flag("nal_hrd_parameters_present_flag", false);
    in.flag("vcl_hrd_parameters_present_flag", false);
    in.flag("pic_struct_present_flag", false);
    // Without the restriction, libavcodec guesses a reordering depth from
    // frames out of order and holds pictures back from then on.
    in.flag("bitstream_restriction_flag", true);
    in.flag("motion_vectors_over_pic_boundaries_flag", true);
    in.ue("max_bytes_per_pic_denom", only(0));
    in.ue("max_bits_per_mb_denom", only(0));
    in.ue("log2_max_mv_length_horizontal", kMotionVectorLengthLog2);
    in.ue("log2_max_mv_length_vertical", kMotionVectorLengthLog2);
    in.ue("max_num_reorder_frames", only(0));
    in.ue("max_dec_frame_buffering", only(1));
}

void readSequenceSet(ParameterSetReader& in) {
    in.u("profile_idc", 8, only(kHighProfile));
    in.flag("constraint_set0_flag", false);
    in.flag("constraint_set1_flag", false);
    in.flag("constraint_set2_flag", false);
    in.flag("constraint_set3_flag", false);
    in.flag("constraint_set4_flag", false);
    in.flag("constraint_set5_flag", false);
    in.u("reserved_zero_2bits", 2, only(0));
    in.u("level_idc", 8, kLevels);
    in.ue("seq_parameter_set_id", only(0));
    in.ue("chroma_format_idc", only(1));
    in.ue("bit_depth_luma_minus8", only(0));
    in.ue("bit_depth_chroma_minus8", only(0));
    in.flag("qpprime_y_zero_transform_bypass_flag", false);
    in.flag("seq_scaling_matrix_present_flag", false);
    in.ue("log2_max_frame_num_minus4", only(0));
    in.ue("pic_order_cnt_type", only(2));
    in.ue("max_num_ref_frames", only(1));
    in.flag("gaps_in_frame_num_value_allowed_flag", false);
    in.ue("pic_width_in_mbs_minus1", kMacroblocksMinus1);
    in.ue("pic_height_in_map_units_minus1", kMacroblocksMinus1);
    in.flag("frame_mbs_only_flag", true);
    in.flag("direct_8x8_inference_flag", true);
    if (in.anyFlag("frame_cropping_flag")) {
        in.ue("frame_crop_left_offset", only(0));
        in.ue("frame_crop_right_offset", kCropEnd);
        in.ue("frame_crop_top_offset", only(0));
        in.ue("frame_crop_bottom_offset", kCropEnd);
    }
    in.flag("vui_parameters_present_flag", true);
    readVui(in);
}

void readPictureSet(ParameterSetReader& in) {
    in.ue("pic_parameter_set_id", only(0));
    in.ue("seq_parameter_set_id", only(0));
    in.flag("entropy_coding_mode_flag", true);
    in.flag("bottom_field_pic_order_in_frame_present_flag", false);
    in.ue("num_slice_groups_minus1", only(0));
    in.ue("num_ref_idx_l0_default_active_minus1", only(0));
    in.ue("num_ref_idx_l1_default_active_minus1", only(0));
    in.flag("weighted_pred_flag", false);
    in.u("weighted_bipred_idc", 2, only(0));
    in.se("pic_init_qp_minus26", only(0));
    in.se("pic_init_qs_minus26", only(0));
    in.se("chroma_qp_index_offset", only(0));
    in.flag("deblocking_filter_control_present_flag", true);
    in.flag("constrained_intra_pred_flag", false);
    in.flag("redundant_pic_cnt_present_flag", false);
    in.flag("transform_8x8_mode_flag", true);
    in.flag("pic_scaling_matrix_present_flag", false);
    in.se("second_chroma_qp_index_offset", only(0));
}

}  // namespace

ParameterSetReading readH264ParameterSet(std::span<const std::uint8_t> nal) {
    ParameterSetReader in(nal.empty() ? nal : nal.subspan(1));
    const int header = nal.empty() ? -1 : nal[0];
    in.given("forbidden_zero_bit", header < 0 ? 1 : header >> 7, 1, only(0));
    in.given("nal_ref_idc", (header >> 5) & 3, 2, only(3));
    const int type = header & 0x1F;
    in.given("nal_unit_type", type, 5, {kSequenceSet, kPictureSet});
    if (type == kSequenceSet) {
        readSequenceSet(in);
    } else {
        readPictureSet(in);
    }
    return std::move(in).finish();
}

}  // namespace ov::kit
