#include "kit/codec/parameter_set_reader.hpp"

namespace ov::kit {

namespace {

constexpr int kVideoSet = 32;
constexpr int kSequenceSet = 33;
constexpr int kPictureSet = 34;

// libx265 at the settings our hosts use: the Main profile (4:2:0 at 8 bits),
// one layer, one sub-layer, a picture buffer of three, no B-frames.
constexpr std::int64_t kMainProfile = 1;
// Main, and Main 10 which decodes it.
constexpr std::int64_t kMainCompatibility = 0x60000000;
// 30 × the level: libx265 picks the level from the picture size, the frame
// rate and the rate: our hosts' settings give levels 3 to 6; up to 6.2 for
// larger pictures.
constexpr Allowed kLevels{90, 186};
// Sides up to 8192 samples, in whole coding blocks of 16 × 16: a 5K picture
// is 5120 × 2880, and a host's screen may be larger still (the picture
// memory bounds what is decoded).
constexpr Allowed kSide{16, 8192, 16};
// Cropping in 4:2:0 chroma samples: what rounding an even side up to whole
// coding blocks adds, off the right and the bottom.
constexpr Allowed kCropEnd{0, 7};
// Up to 240 frames a second.
constexpr Allowed kFrameRates{1, 240};

void readProfileTierLevel(ParameterSetReader& in) {
    in.u("general_profile_space", 2, only(0));
    in.anyFlag("general_tier_flag");  // the high tier for high rates at small sizes
    in.u("general_profile_idc", 5, only(kMainProfile));
    in.u("general_profile_compatibility_flags", 32, only(kMainCompatibility));
    in.flag("general_progressive_source_flag", true);
    in.flag("general_interlaced_source_flag", false);
    in.flag("general_non_packed_constraint_flag", false);
    in.flag("general_frame_only_constraint_flag", true);
    in.u("general_reserved_zero_43bits", 43, only(0));
    in.flag("general_inbld_flag", false);
    in.u("general_level_idc", 8, kLevels);
}

// The pictures kept and reordered; our hosts never reorder.
void readSubLayerOrdering(ParameterSetReader& in, std::string_view presentName,
                          const std::string_view (&names)[3]) {
    in.flag(presentName, true);
    in.ue(names[0], only(2));
    in.ue(names[1], only(0));
    in.ue(names[2], only(1));  // no latency increase, written as 1
}

void readVideoSet(ParameterSetReader& in) {
    in.u("vps_video_parameter_set_id", 4, only(0));
    in.flag("vps_base_layer_internal_flag", true);
    in.flag("vps_base_layer_available_flag", true);
    in.u("vps_max_layers_minus1", 6, only(0));
    in.u("vps_max_sub_layers_minus1", 3, only(0));
    in.flag("vps_temporal_id_nesting_flag", true);
    in.u("vps_reserved_0xffff_16bits", 16, only(0xFFFF));
    readProfileTierLevel(in);
    readSubLayerOrdering(in, "vps_sub_layer_ordering_info_present_flag",
                         {"vps_max_dec_pic_buffering_minus1", "vps_max_num_reorder_pics",
                          "vps_max_latency_increase_plus1"});
    in.u("vps_max_layer_id", 6, only(0));
    in.ue("vps_num_layer_sets_minus1", only(0));
    in.flag("vps_timing_info_present_flag", false);
    in.flag("vps_extension_flag", false);
}

void readVui(ParameterSetReader& in) {
    readVideoSignal(in, "matrix_coeffs");
    in.flag("neutral_chroma_indication_flag", false);
    in.flag("field_seq_flag", false);
    in.flag("frame_field_info_present_flag", false);
    in.flag("default_display_window_flag", false);
    in.flag("vui_timing_info_present_flag", true);
    // A tick a frame, the frame rate as the time scale.
    in.u("vui_num_units_in_tick", 32, only(1));
    in.u("vui_time_scale", 32, kFrameRates);
    in.flag("vui_poc_proportional_to_timing_flag", false);
    in.flag("vui_hrd_parameters_present_flag", false);
    in.flag("bitstream_restriction_flag", false);
}

void readSequenceSet(ParameterSetReader& in) {
    in.u("sps_video_parameter_set_id", 4, only(0));
    in.u("sps_max_sub_layers_minus1", 3, only(0));
    in.flag("sps_temporal_id_nesting_flag", true);
    readProfileTierLevel(in);
    in.ue("sps_seq_parameter_set_id", only(0));
    in.ue("chroma_format_idc", only(1));
    in.ue("pic_width_in_luma_samples", kSide);
    in.ue("pic_height_in_luma_samples", kSide);
    if (in.anyFlag("conformance_window_flag")) {
        in.ue("conf_win_left_offset", only(0));
        in.ue("conf_win_right_offset", kCropEnd);
        in.ue("conf_win_top_offset", only(0));
        in.ue("conf_win_bottom_offset", kCropEnd);
    }
    in.ue("bit_depth_luma_minus8", only(0));
    in.ue("bit_depth_chroma_minus8", only(0));
    in.ue("log2_max_pic_order_cnt_lsb_minus4", only(4));
    readSubLayerOrdering(in, "sps_sub_layer_ordering_info_present_flag",
                         {"sps_max_dec_pic_buffering_minus1", "sps_max_num_reorder_pics",
                          "sps_max_latency_increase_plus1"});
    // Coding blocks of 16 × 16 in coding tree blocks of 32 × 32 (16 × 16 for
    // the smallest pictures), transform blocks from 4 × 4 to the tree
    // block's size.
    in.ue("log2_min_luma_coding_block_size_minus3", only(1));
    const std::int64_t treeBlockLog2 = 4 + in.ue("log2_diff_max_min_luma_coding_block_size", {0, 1});
    in.ue("log2_min_luma_transform_block_size_minus2", only(0));
    in.ue("log2_diff_max_min_luma_transform_block_size", only(treeBlockLog2 - 2));
    in.ue("max_transform_hierarchy_depth_inter", only(0));
    in.ue("max_transform_hierarchy_depth_intra", only(0));
    in.flag("scaling_list_enabled_flag", false);
    in.flag("amp_enabled_flag", false);
    in.flag("sample_adaptive_offset_enabled_flag", false);
    in.flag("pcm_enabled_flag", false);
    in.ue("num_short_term_ref_pic_sets", only(0));
    in.flag("long_term_ref_pics_present_flag", false);
    in.flag("sps_temporal_mvp_enabled_flag", true);
    in.flag("strong_intra_smoothing_enabled_flag", true);
    in.flag("vui_parameters_present_flag", true);
    readVui(in);
    in.flag("sps_extension_present_flag", false);
}

void readPictureSet(ParameterSetReader& in) {
    in.ue("pps_pic_parameter_set_id", only(0));
    in.ue("pps_seq_parameter_set_id", only(0));
    in.flag("dependent_slice_segments_enabled_flag", false);
    in.flag("output_flag_present_flag", false);
    in.u("num_extra_slice_header_bits", 3, only(0));
    in.flag("sign_data_hiding_enabled_flag", false);
    in.flag("cabac_init_present_flag", false);
    in.ue("num_ref_idx_l0_default_active_minus1", only(0));
    in.ue("num_ref_idx_l1_default_active_minus1", only(0));
    in.se("init_qp_minus26", only(0));
    in.flag("constrained_intra_pred_flag", false);
    in.flag("transform_skip_enabled_flag", false);
    in.flag("cu_qp_delta_enabled_flag", true);
    in.ue("diff_cu_qp_delta_depth", only(0));
    in.se("pps_cb_qp_offset", only(0));
    in.se("pps_cr_qp_offset", only(0));
    in.flag("pps_slice_chroma_qp_offsets_present_flag", false);
    in.flag("weighted_pred_flag", false);
    in.flag("weighted_bipred_flag", false);
    in.flag("transquant_bypass_enabled_flag", false);
    in.flag("tiles_enabled_flag", false);
    in.anyFlag("entropy_coding_sync_enabled_flag");  // rows in parallel but in the smallest pictures
    in.flag("pps_loop_filter_across_slices_enabled_flag", true);
    in.flag("deblocking_filter_control_present_flag", false);
    in.flag("pps_scaling_list_data_present_flag", false);
    in.flag("lists_modification_present_flag", false);
    in.ue("log2_parallel_merge_level_minus2", only(0));
    in.flag("slice_segment_header_extension_present_flag", false);
    in.flag("pps_extension_present_flag", false);
}

}  // namespace

ParameterSetReading readHevcParameterSet(std::span<const std::uint8_t> nal) {
    ParameterSetReader in(nal.size() < 2 ? nal.first(0) : nal.subspan(2));
    const int header = nal.size() < 2 ? 0x8000 : nal[0] << 8 | nal[1];
    in.given("forbidden_zero_bit", header >> 15, 1, only(0));
    const int type = (header >> 9) & 0x3F;
    in.given("nal_unit_type", type, 6, {kVideoSet, kPictureSet});
    in.given("nuh_layer_id", (header >> 3) & 0x3F, 6, only(0));
    in.given("nuh_temporal_id_plus1", header & 7, 3, only(1));
    if (type == kVideoSet) {
        readVideoSet(in);
    } else if (type == kSequenceSet) {
        readSequenceSet(in);
    } else {
        readPictureSet(in);
    }
    return std::move(in).finish();
}

}  // namespace ov::kit
