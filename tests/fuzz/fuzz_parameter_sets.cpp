// Feeds our own keyframes through the viewer's video decoder with one of
// their parameter sets changed by a short list of edits, written field by
// field; fails on a crash, or when the process takes more memory than its
// limits (fuzz_parameter_sets.options). The sets start as our encoders'
// own (a keyframe of each codec, made at start), read into their fields by
// the decoder's reader. The input picks one of the five sets and makes a
// short list of edits to it, so that the rest of it stays ours and a few
// flags turned on together are cheap to reach. An edit is one of:
// - a flag that is off turned on, with the syntax the standard has after it
//   (extensions and their flags, scaling lists, VUI and HRD fields, tiles,
//   PCM, cropping...) of values the input gives;
// - a field given any value its coding holds (every flag, count, length and
//   size among them);
// - fields of any coding and value added after a field (what a count made
//   longer reads on, data after the last field).
// The keyframe with its sets, then the frame after it, go through a fresh
// decoder, as a viewer's first keyframe (where libavcodec builds its state
// from the sets), and through a decoder of the codec that lives for the
// whole run, as a viewer's session meets one keyframe after another.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/awaited_decoding.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/parameter_set_writer.hpp"

using namespace ov::kit;
using testing::ParameterSetFields;

namespace {

constexpr int kMaxEdits = 4;
constexpr int kMaxAddedFields = 32;
// The pictures of the viewer's decoder: enough for our 5K frames.
constexpr std::uint64_t kViewerPictureMemory = std::uint64_t{128} << 20;

struct Syntax {
    std::string_view name;
    FieldCoding coding;
    int width = 1;
};

constexpr FieldCoding kBits = FieldCoding::bits;
constexpr FieldCoding kUe = FieldCoding::unsignedExpGolomb;
constexpr FieldCoding kSe = FieldCoding::signedExpGolomb;

// What follows a flag set to 1, as the standard has it: the fields up to
// the first loop, whose count the input gives as any other field's value
// (added fields stand for what the loop reads).
struct Gate {
    std::string_view flag;
    std::vector<Syntax> brings;
};

const std::vector<Gate>& gates() {
    static const std::vector<Gate> all{
        // HEVC. The extension flags bring in the range extension after
        // them, which the range flag among them leaves for any later data.
        {"sps_extension_present_flag",
         {{"sps_range_extension_flag", kBits},
          {"sps_multilayer_extension_flag", kBits},
          {"sps_3d_extension_flag", kBits},
          {"sps_scc_extension_flag", kBits},
          {"sps_extension_4bits", kBits, 4},
          {"transform_skip_rotation_enabled_flag", kBits},
          {"transform_skip_context_enabled_flag", kBits},
          {"implicit_rdpcm_enabled_flag", kBits},
          {"explicit_rdpcm_enabled_flag", kBits},
          {"extended_precision_processing_flag", kBits},
          {"intra_smoothing_disabled_flag", kBits},
          {"high_precision_offsets_enabled_flag", kBits},
          {"persistent_rice_adaptation_enabled_flag", kBits},
          {"cabac_bypass_alignment_enabled_flag", kBits},
          {"inter_view_mv_vert_constraint_flag", kBits}}},
        {"pps_extension_present_flag",
         {{"pps_range_extension_flag", kBits},
          {"pps_multilayer_extension_flag", kBits},
          {"pps_3d_extension_flag", kBits},
          {"pps_scc_extension_flag", kBits},
          {"pps_extension_4bits", kBits, 4},
          {"log2_max_transform_skip_block_size_minus2", kUe},
          {"cross_component_prediction_enabled_flag", kBits},
          {"chroma_qp_offset_list_enabled_flag", kBits},
          {"log2_sao_offset_scale_luma", kUe},
          {"log2_sao_offset_scale_chroma", kUe}}},
        {"chroma_qp_offset_list_enabled_flag",
         {{"diff_cu_chroma_qp_offset_depth", kUe},
          {"chroma_qp_offset_list_len_minus1", kUe},
          {"cb_qp_offset_list", kSe},
          {"cr_qp_offset_list", kSe}}},
        {"vps_extension_flag", {{"vps_extension_data_flag", kBits}}},
        {"vps_timing_info_present_flag",
         {{"vps_num_units_in_tick", kBits, 32},
          {"vps_time_scale", kBits, 32},
          {"vps_poc_proportional_to_timing_flag", kBits},
          {"vps_num_hrd_parameters", kUe},
          {"hrd_layer_set_idx", kUe}}},
        {"conformance_window_flag",
         {{"conf_win_left_offset", kUe},
          {"conf_win_right_offset", kUe},
          {"conf_win_top_offset", kUe},
          {"conf_win_bottom_offset", kUe}}},
        {"scaling_list_enabled_flag",
         {{"sps_scaling_list_data_present_flag", kBits},
          {"scaling_list_pred_mode_flag", kBits},
          {"scaling_list_dc_coef_minus8", kSe},
          {"scaling_list_delta_coef", kSe}}},
        {"pps_scaling_list_data_present_flag",
         {{"scaling_list_pred_mode_flag", kBits}, {"scaling_list_pred_matrix_id_delta", kUe}}},
        {"pcm_enabled_flag",
         {{"pcm_sample_bit_depth_luma_minus1", kBits, 4},
          {"pcm_sample_bit_depth_chroma_minus1", kBits, 4},
          {"log2_min_pcm_luma_coding_block_size_minus3", kUe},
          {"log2_diff_max_min_pcm_luma_coding_block_size", kUe},
          {"pcm_loop_filter_disabled_flag", kBits}}},
        {"long_term_ref_pics_present_flag",
         {{"num_long_term_ref_pics_sps", kUe},
          {"lt_ref_pic_poc_lsb_sps", kBits, 8},
          {"used_by_curr_pic_lt_sps_flag", kBits}}},
        {"default_display_window_flag",
         {{"def_disp_win_left_offset", kUe},
          {"def_disp_win_right_offset", kUe},
          {"def_disp_win_top_offset", kUe},
          {"def_disp_win_bottom_offset", kUe}}},
        {"vui_hrd_parameters_present_flag",
         {{"nal_hrd_parameters_present_flag", kBits},
          {"vcl_hrd_parameters_present_flag", kBits},
          {"sub_pic_hrd_params_present_flag", kBits},
          {"bit_rate_scale", kBits, 4},
          {"cpb_size_scale", kBits, 4},
          {"initial_cpb_removal_delay_length_minus1", kBits, 5},
          {"au_cpb_removal_delay_length_minus1", kBits, 5},
          {"dpb_output_delay_length_minus1", kBits, 5},
          {"fixed_pic_rate_general_flag", kBits},
          {"fixed_pic_rate_within_cvs_flag", kBits},
          {"elemental_duration_in_tc_minus1", kUe},
          {"low_delay_hrd_flag", kBits},
          {"cpb_cnt_minus1", kUe}}},
        {"tiles_enabled_flag",
         {{"num_tile_columns_minus1", kUe},
          {"num_tile_rows_minus1", kUe},
          {"uniform_spacing_flag", kBits},
          {"loop_filter_across_tiles_enabled_flag", kBits}}},
        {"deblocking_filter_control_present_flag",
         {{"deblocking_filter_override_enabled_flag", kBits},
          {"pps_deblocking_filter_disabled_flag", kBits},
          {"pps_beta_offset_div2", kSe},
          {"pps_tc_offset_div2", kSe}}},
        // Both codecs' video usability information.
        {"aspect_ratio_info_present_flag",
         {{"aspect_ratio_idc", kBits, 8}, {"sar_width", kBits, 16}, {"sar_height", kBits, 16}}},
        {"overscan_info_present_flag", {{"overscan_appropriate_flag", kBits}}},
        {"chroma_loc_info_present_flag",
         {{"chroma_sample_loc_type_top_field", kUe}, {"chroma_sample_loc_type_bottom_field", kUe}}},
        {"bitstream_restriction_flag",
         {{"tiles_fixed_structure_flag", kBits},
          {"motion_vectors_over_pic_boundaries_flag", kBits},
          {"restricted_ref_pic_lists_flag", kBits},
          {"min_spatial_segmentation_idc", kUe},
          {"max_bytes_per_pic_denom", kUe},
          {"max_bits_per_min_cu_denom", kUe},
          {"log2_max_mv_length_horizontal", kUe},
          {"log2_max_mv_length_vertical", kUe}}},
        // H.264.
        {"seq_scaling_matrix_present_flag",
         {{"seq_scaling_list_present_flag", kBits}, {"delta_scale", kSe}, {"delta_scale", kSe}}},
        {"pic_scaling_matrix_present_flag",
         {{"pic_scaling_list_present_flag", kBits}, {"delta_scale", kSe}, {"delta_scale", kSe}}},
        {"frame_cropping_flag",
         {{"frame_crop_left_offset", kUe},
          {"frame_crop_right_offset", kUe},
          {"frame_crop_top_offset", kUe},
          {"frame_crop_bottom_offset", kUe}}},
        {"nal_hrd_parameters_present_flag",
         {{"cpb_cnt_minus1", kUe},
          {"bit_rate_scale", kBits, 4},
          {"cpb_size_scale", kBits, 4},
          {"bit_rate_value_minus1", kUe},
          {"cpb_size_value_minus1", kUe},
          {"cbr_flag", kBits},
          {"initial_cpb_removal_delay_length_minus1", kBits, 5},
          {"cpb_removal_delay_length_minus1", kBits, 5},
          {"dpb_output_delay_length_minus1", kBits, 5},
          {"time_offset_length", kBits, 5}}},
        {"frame_mbs_only_flag", {{"mb_adaptive_frame_field_flag", kBits}}},
    };
    return all;
}

std::int64_t valueFrom(FuzzedDataProvider& in, FieldCoding coding, int width) {
    switch (coding) {
        case FieldCoding::bits:
            return static_cast<std::int64_t>(
                in.ConsumeIntegralInRange<std::uint64_t>(0, (std::uint64_t{1} << width) - 1));
        case FieldCoding::unsignedExpGolomb:
            // Mostly small, as counts and sizes are; now and then any value a code holds.
            return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int64_t>(0, 64)
                                    : in.ConsumeIntegralInRange<std::int64_t>(0, (std::int64_t{1} << 32) - 2);
        case FieldCoding::signedExpGolomb:
            return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int64_t>(-32, 32)
                                    : in.ConsumeIntegralInRange<std::int64_t>(-(std::int64_t{1} << 31) + 1,
                                                                              std::int64_t{1} << 31);
    }
    return 0;
}

bool isFlag(const ParameterSetField& field) {
    return field.coding == FieldCoding::bits && field.width == 1;
}

ParameterSetField fieldFrom(FuzzedDataProvider& in, const Syntax& syntax) {
    return {syntax.name, valueFrom(in, syntax.coding, syntax.width), syntax.coding, syntax.width};
}

// What `gate` brings in, of values the input gives: its flags' from one
// draw, a bit each, so that a few of them on together are cheap to reach.
ParameterSetFields broughtBy(FuzzedDataProvider& in, const Gate& gate) {
    const auto flags = std::count_if(gate.brings.begin(), gate.brings.end(), [](const Syntax& syntax) {
        return syntax.coding == FieldCoding::bits && syntax.width == 1;
    });
    auto flagValues = in.ConsumeIntegralInRange<std::uint64_t>(0, (std::uint64_t{1} << flags) - 1);
    ParameterSetFields brought;
    for (const Syntax& syntax : gate.brings) {
        if (syntax.coding == FieldCoding::bits && syntax.width == 1) {
            brought.push_back(
                {syntax.name, static_cast<std::int64_t>(flagValues & 1), syntax.coding, syntax.width});
            flagValues >>= 1;
        } else {
            brought.push_back(fieldFrom(in, syntax));
        }
    }
    return brought;
}

// A flag that is off turned on, with what the standard has after it.
void turnOnAFlag(FuzzedDataProvider& in, ParameterSetFields& fields) {
    std::vector<std::size_t> off;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (isFlag(fields[i]) && fields[i].value == 0) off.push_back(i);
    }
    if (off.empty()) return;
    const std::size_t at = off[in.ConsumeIntegralInRange<std::size_t>(0, off.size() - 1)];
    fields[at].value = 1;
    for (const Gate& gate : gates()) {
        if (gate.flag != fields[at].name) continue;
        const ParameterSetFields brought = broughtBy(in, gate);
        fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at) + 1, brought.begin(), brought.end());
        return;
    }
}

void changeAValue(FuzzedDataProvider& in, ParameterSetFields& fields) {
    ParameterSetField& field = fields[in.ConsumeIntegralInRange<std::size_t>(0, fields.size() - 1)];
    field.value = valueFrom(in, field.coding, field.width);
}

void addFields(FuzzedDataProvider& in, ParameterSetFields& fields) {
    const auto at = in.ConsumeIntegralInRange<std::size_t>(0, fields.size() - 1);
    ParameterSetFields added(in.ConsumeIntegralInRange(1, kMaxAddedFields));
    for (ParameterSetField& field : added) {
        const auto coding = static_cast<FieldCoding>(in.ConsumeIntegralInRange(0, 2));
        field = fieldFrom(
            in, {"added", coding, coding == FieldCoding::bits ? in.ConsumeIntegralInRange(1, 32) : 1});
    }
    fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at) + 1, added.begin(), added.end());
}

// Most edits turn a flag on, so that a few flags changed at once are cheap to reach.
void edit(FuzzedDataProvider& in, ParameterSetFields& fields) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            changeAValue(in, fields);
            return;
        case 1:
            addFields(in, fields);
            return;
        default:
            turnOnAFlag(in, fields);
    }
}

struct Source {
    std::vector<testing::ClipFrame> clip;
    std::vector<ParameterSetFields> sets;  // of its keyframe, in order
};

Source sourceOf(VideoCodec codec) {
    Source source{testing::encodeClip(codec, 128, 72, 2), {}};
    for (const SharedBytes& set : source.clip[0].encoded.parameterSets) {
        source.sets.push_back(testing::fieldsOf(codec, set.view()));
    }
    return source;
}

const Source* sources = nullptr;
VideoDecoder* decoders = nullptr;

}  // namespace

// The clips and decoders are made before the first input: the encoders'
// threads and tables and the decoders' sessions belong to the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    static const Source made[] = {sourceOf(VideoCodec::hevc), sourceOf(VideoCodec::h264)};
    sources = made;
    static VideoDecoder both[] = {
        VideoDecoder(kViewerPictureMemory, std::chrono::steady_clock::now, testing::kAwaitedSliceThreads),
        VideoDecoder(kViewerPictureMemory, std::chrono::steady_clock::now, testing::kAwaitedSliceThreads)};
    decoders = both;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // One of the five sets of the two keyframes.
    std::size_t which = 0;
    std::size_t set =
        in.ConsumeIntegralInRange<std::size_t>(0, sources[0].sets.size() + sources[1].sets.size() - 1);
    if (set >= sources[0].sets.size()) {
        set -= sources[0].sets.size();
        which = 1;
    }
    const Source& source = sources[which];
    const VideoCodec codec = source.clip[0].encoded.codec;
    ParameterSetFields edited = source.sets[set];
    for (int i = 0; i < kMaxEdits && in.remaining_bytes() > 0; ++i) edit(in, edited);
    EncodedFrame key = source.clip[0].encoded;
    key.parameterSets[set] = testing::writeParameterSet(codec, edited);
    // As a viewer's first keyframe, and as one in the middle of a session.
    VideoDecoder fresh(kViewerPictureMemory);
    for (VideoDecoder* decoder : {&fresh, &decoders[which]}) {
        for (const EncodedFrame& frame : {key, source.clip[1].encoded}) {
            try {
                decoder->decode(frame);
            } catch (const VideoCodecError&) {
            }
        }
    }
    return 0;
}
