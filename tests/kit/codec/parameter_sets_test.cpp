/*
 * Checks which H.264 and HEVC parameter sets the reader takes, and that the decoder refuses a
 * keyframe that carries any of the edited ones. The sets come from our own encoders: they are read
 * into a list of named fields, edited, written back to bytes and put into an otherwise unchanged
 * keyframe. readParameterSet then tells the field at which it stopped, and a recorder around the
 * decoder shows that a good keyframe still decodes afterwards. The edits are functions from one
 * field list to another, which lets them be nested and kept in a table of cases.
 */
#include "kit/codec/parameter_sets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/codec/nal_units.hpp"
#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/host_encoder_settings.hpp"
#include "tests/kit/support/parameter_set_writer.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

using testing::bitsField;
using testing::encodeClip;
using testing::ParameterSetFields;
using testing::ueField;
using testing::withAfter;
using testing::withValue;
using Recorder = testing::DecoderRecorder;

// Unit types as the two standards number them. setOf and withSet compare them with the result of
// parameterSetRank, so for these sets that function has to give the unit type itself; if its
// numbering changed, setOf would throw.
constexpr int kH264SequenceSet = 7;
constexpr int kH264PictureSet = 8;
constexpr int kHevcVideoSet = 32;
constexpr int kHevcSequenceSet = 33;
constexpr int kHevcPictureSet = 34;

// Serves as the message of failed checks: it gives the refusing field and each recorded field with
// its value, so that a failure shows what the reader made of the bytes.
std::string describe(const ParameterSetReading& reading) {
    std::string text = "refused at " + std::string(reading.refusedAt) + ":";
    for (const ParameterSetField& field : reading.fields) {
        text += " " + std::string(field.name) + "=" + std::to_string(field.value);
    }
    return text;
}

// Every set our encoders write at every setting our hosts use is taken, and
// a keyframe brings each kind of set.
TEST(ParameterSets, OurEncodersSetsAreTakenAtTheSettingsOurHostsUse) {
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        for (const EncoderSettings& settings : testing::hostEncoderSettings(codec, false)) {
            SCOPED_TRACE(std::string(rawValue(codec)) + " " + std::to_string(settings.width) + "x" +
                         std::to_string(settings.height) + " at " + std::to_string(settings.fps) + " fps, " +
                         std::to_string(settings.bitrate) + " b/s");
            const std::vector<SharedBytes> sets = testing::parameterSetsWritten(settings);
            // Without this check an encoder that gave no sets would pass, because the loop below
            // would have nothing to look at.
            ASSERT_FALSE(sets.empty());
            for (const SharedBytes& set : sets) {
                const ParameterSetReading reading = readParameterSet(codec, set.view());
                EXPECT_TRUE(reading.taken()) << describe(reading);
            }
        }
    }
}

// The sets a keyframe of our encoder brings, by type.
SharedBytes setOf(const EncodedFrame& key, int type) {
    for (const SharedBytes& set : key.parameterSets) {
        if (parameterSetRank(key.codec, set.view()) == type) return set;
    }
    // Thrown so that a case whose set is absent fails loudly. The tests call this before withSet,
    // which would return the keyframe unchanged if no set had the type.
    throw std::invalid_argument("no such set");
}

// `key` with its set of `type` replaced by `replacement`.
EncodedFrame withSet(EncodedFrame key, int type, const SharedBytes& replacement) {
    // `key` is a copy, so the caller's keyframe keeps its good sets and can be decoded after the
    // edited one. The position in the list stays the same; only the bytes of the matching set
    // change.
    for (SharedBytes& set : key.parameterSets) {
        if (parameterSetRank(key.codec, set.view()) == type) set = replacement;
    }
    return key;
}

// The HEVC sequence set extensions, the range extension's nine flags after
// them: those named are set.
ParameterSetFields hevcRangeExtension(const std::vector<std::string_view>& on) {
    // The first bit announces the range extension and the rest say that no other extension
    // follows, so the nine flags are all that comes after these fields.
    ParameterSetFields fields{bitsField("sps_range_extension_flag", 1), bitsField("sps_multilayer_extension_flag", 0),
                              bitsField("sps_3d_extension_flag", 0), bitsField("sps_scc_extension_flag", 0),
                              bitsField("sps_extension_4bits", 0, 4)};
    for (const std::string_view flag :
         {"transform_skip_rotation_enabled_flag", "transform_skip_context_enabled_flag", "implicit_rdpcm_enabled_flag",
          "explicit_rdpcm_enabled_flag", "extended_precision_processing_flag", "intra_smoothing_disabled_flag",
          "high_precision_offsets_enabled_flag", "persistent_rice_adaptation_enabled_flag",
          "cabac_bypass_alignment_enabled_flag"}) {
        // Each flag is written, the ones not in `on` as 0: the decoder knows the flags only by
        // their position, and leaving one out would shift those behind it. The order of the list
        // above is therefore part of the format.
        fields.push_back(bitsField(flag, std::find(on.begin(), on.end(), flag) != on.end() ? 1 : 0));
    }
    return fields;
}

// Our own keyframe with a sequence set that has sample adaptive offsets and
// the range extension with, of its flags, the persistent Rice adaptation:
// libavcodec's slice threads crash on its slices. The set is refused before
// libavcodec sees it, and our next keyframe shows.
TEST(ParameterSets, AnHevcSequenceSetWithARangeExtensionIsADecodeError) {
    const auto clip = encodeClip(VideoCodec::hevc, 640, 360, 2);
    const EncodedFrame& key = clip[0].encoded;
    // Starting from the encoder's own fields keeps the size, the block sizes and the rest in
    // agreement with the slices of the keyframe, so that the edited fields are the only
    // difference.
    const ParameterSetFields ours = testing::fieldsOf(VideoCodec::hevc, setOf(key, kHevcSequenceSet).view());
    // Works from the inside out: the offsets are switched on, then the extension flag, and last
    // the extension's own fields are inserted right behind that flag. The flag alone would
    // announce fields that are not there.
    const ParameterSetFields extended =
        withAfter(withValue(withValue(ours, "sample_adaptive_offset_enabled_flag", 1), "sps_extension_present_flag", 1),
                  "sps_extension_present_flag", hevcRangeExtension({"persistent_rice_adaptation_enabled_flag"}));
    const EncodedFrame hostile =
        withSet(key, kHevcSequenceSet, testing::writeParameterSet(VideoCodec::hevc, extended));

    Recorder r;
    // The recorder has decoded nothing yet, so this covers a refusal before any session exists;
    // the same keyframe is tried again further down, once frames have been shown.
    EXPECT_EQ(r.decode(hostile), VideoCodecError::Kind::decode);
    EXPECT_EQ(r.decode(key), std::nullopt);
    EXPECT_EQ(r.decode(clip[1].encoded), std::nullopt);
    // One picture for the good keyframe and one for the delta frame after it; the refused keyframe
    // added none.
    EXPECT_EQ(r.frames.size(), 2u);
    // With a session already decoding our frames as well.
    EXPECT_EQ(r.decode(hostile), VideoCodecError::Kind::decode);
    EXPECT_EQ(r.decode(key), std::nullopt);
    EXPECT_EQ(r.frames.size(), 3u);
}

// `fields` up to and with the first one named `name`.
ParameterSetFields upTo(ParameterSetFields fields, std::string_view name) {
    const auto at = std::find_if(fields.begin(), fields.end(), [name](const auto& f) { return f.name == name; });
    // If no field matched, `at` would be the end of the list, and `at + 1` below would point past
    // it.
    if (at == fields.end()) throw std::invalid_argument("no field " + std::string(name));
    // Keeps the named field itself: from a, b, c with the name b, the result is a, b.
    fields.erase(at + 1, fields.end());
    return fields;
}

ParameterSetFields withTrailingByte(ParameterSetFields fields) {
    // After the last field a set may hold only a 1 bit and then zeros up to the byte's end. 0xA5
    // is 1010 0101: its first bit could pass for that 1, but further 1 bits follow where zeros are
    // due, so the reader has to stop at the trailing bits.
    fields.push_back(bitsField("extra", 0xA5, 8));
    return fields;
}

// One row of the table below. `type` picks the set of our keyframe to edit, `edit` turns its
// fields into the changed ones, and `refusedAt` is the field the reader has to name. `name` only
// labels failures.
struct FieldCase {
    const char* name;
    VideoCodec codec;
    int type;
    std::function<ParameterSetFields(ParameterSetFields)> edit;
    std::string_view refusedAt;
};

// Both codecs' sets with one field changed (and the fields it brings in
// written as the standard has them): each is refused at that field, and a
// keyframe that brings it is a decode error that leaves the held session,
// so that our next keyframe shows. Our own sets, written again field by
// field, come out as our encoder wrote them and are taken.
TEST(ParameterSets, ASetWithOneFieldOurEncodersNeverWriteIsRefusedAtThatField) {
    using H = VideoCodec;
    // Makes an edit that changes one value. The lambda runs long after this call has returned, so
    // it captures copies; a reference to the parameters would dangle. The copied view stays valid
    // because the names passed in are string literals.
    const auto set = [](std::string_view name, std::int64_t value) {
        return [=](ParameterSetFields f) { return withValue(std::move(f), name, value); };
    };
    // For a field whose new value brings further fields with it, such as a flag that opens a block
    // of syntax: `added` goes in directly behind the field. Without it, the bits that belong to
    // the next fields would be read as the missing block.
    const auto setWith = [](std::string_view name, std::int64_t value, ParameterSetFields added) {
        return [=](ParameterSetFields f) { return withAfter(withValue(std::move(f), name, value), name, added); };
    };
    // Where several rules could refuse a value, it is chosen to break just one. The width 8208 is
    // 513 blocks of 16, a whole number, so only its size is wrong; H.264 reaches the same width
    // with 512, as (512 + 1) × 16. The width 648 is small enough but makes 40.5 blocks of 16. The
    // HEVC rows stand before the H.264 rows, and the order matters to the single recorder that
    // runs them all.
    const FieldCase cases[] = {
        // HEVC sequence sets.
        {"profile Main 10", H::hevc, kHevcSequenceSet, set("general_profile_idc", 2), "general_profile_idc"},
        {"a sub-layer more", H::hevc, kHevcSequenceSet, set("sps_max_sub_layers_minus1", 1),
         "sps_max_sub_layers_minus1"},
        {"4:4:4", H::hevc, kHevcSequenceSet, setWith("chroma_format_idc", 3, {bitsField("separate_colour_plane_flag", 0)}),
         "chroma_format_idc"},
        {"10-bit luma", H::hevc, kHevcSequenceSet, set("bit_depth_luma_minus8", 2), "bit_depth_luma_minus8"},
        {"8 × 8 coding blocks, the tree block kept",
         H::hevc, kHevcSequenceSet,
         [](ParameterSetFields f) {
             // The smallest block is 2^(0 + 3) = 8 samples, and two doublings bring the tree block
             // to 8 × 2^2 = 32. Changing the first field alone would shrink the tree block as
             // well. The first of the two fields is the one named as refusing, since it comes
             // earlier in the set.
             return withValue(withValue(std::move(f), "log2_min_luma_coding_block_size_minus3", 0),
                              "log2_diff_max_min_luma_coding_block_size", 2);
         },
         "log2_min_luma_coding_block_size_minus3"},
        {"64 × 64 tree blocks", H::hevc, kHevcSequenceSet, set("log2_diff_max_min_luma_coding_block_size", 2),
         "log2_diff_max_min_luma_coding_block_size"},
        {"transform blocks up to 16 × 16", H::hevc, kHevcSequenceSet,
         set("log2_diff_max_min_luma_transform_block_size", 2), "log2_diff_max_min_luma_transform_block_size"},
        {"a deeper transform tree", H::hevc, kHevcSequenceSet, set("max_transform_hierarchy_depth_intra", 1),
         "max_transform_hierarchy_depth_intra"},
        {"scaling lists", H::hevc, kHevcSequenceSet,
         setWith("scaling_list_enabled_flag", 1, {bitsField("sps_scaling_list_data_present_flag", 0)}),
         "scaling_list_enabled_flag"},
        {"PCM", H::hevc, kHevcSequenceSet,
         setWith("pcm_enabled_flag", 1,
                 {bitsField("pcm_sample_bit_depth_luma_minus1", 7, 4), bitsField("pcm_sample_bit_depth_chroma_minus1", 7, 4),
                  ueField("log2_min_pcm_luma_coding_block_size_minus3", 0),
                  ueField("log2_diff_max_min_pcm_luma_coding_block_size", 0),
                  bitsField("pcm_loop_filter_disabled_flag", 0)}),
         "pcm_enabled_flag"},
        {"a reorder depth", H::hevc, kHevcSequenceSet, set("sps_max_num_reorder_pics", 1), "sps_max_num_reorder_pics"},
        {"a width beyond the bound", H::hevc, kHevcSequenceSet, set("pic_width_in_luma_samples", 8208),
         "pic_width_in_luma_samples"},
        {"a width of no whole coding blocks", H::hevc, kHevcSequenceSet, set("pic_width_in_luma_samples", 648),
         "pic_width_in_luma_samples"},
        {"a sample aspect ratio", H::hevc, kHevcSequenceSet,
         setWith("aspect_ratio_info_present_flag", 1, {bitsField("aspect_ratio_idc", 1, 8)}),
         "aspect_ratio_info_present_flag"},
        {"a default display window", H::hevc, kHevcSequenceSet,
         setWith("default_display_window_flag", 1,
                 {ueField("def_disp_win_left_offset", 0), ueField("def_disp_win_right_offset", 8),
                  ueField("def_disp_win_top_offset", 0), ueField("def_disp_win_bottom_offset", 8)}),
         "default_display_window_flag"},
        {"the range extension", H::hevc, kHevcSequenceSet,
         setWith("sps_extension_present_flag", 1, hevcRangeExtension({"implicit_rdpcm_enabled_flag"})),
         "sps_extension_present_flag"},
        {"a byte after the last field", H::hevc, kHevcSequenceSet, withTrailingByte, "rbsp_trailing_bits"},
        {"layer 1", H::hevc, kHevcSequenceSet, set("nuh_layer_id", 1), "nuh_layer_id"},
        {"temporal layer 1", H::hevc, kHevcSequenceSet, set("nuh_temporal_id_plus1", 2), "nuh_temporal_id_plus1"},
        // HEVC video and picture sets.
        {"two layers", H::hevc, kHevcVideoSet, set("vps_max_layers_minus1", 1), "vps_max_layers_minus1"},
        {"a video set extension", H::hevc, kHevcVideoSet,
         setWith("vps_extension_flag", 1, {bitsField("vps_extension_data_flag", 1)}), "vps_extension_flag"},
        {"HRD timing in the video set", H::hevc, kHevcVideoSet,
         setWith("vps_timing_info_present_flag", 1,
                 {bitsField("vps_num_units_in_tick", 1, 32), bitsField("vps_time_scale", 60, 32),
                  bitsField("vps_poc_proportional_to_timing_flag", 0), ueField("vps_num_hrd_parameters", 0)}),
         "vps_timing_info_present_flag"},
        {"extra slice header bits", H::hevc, kHevcPictureSet, set("num_extra_slice_header_bits", 2),
         "num_extra_slice_header_bits"},
        {"tiles", H::hevc, kHevcPictureSet,
         setWith("tiles_enabled_flag", 1,
                 {ueField("num_tile_columns_minus1", 1), ueField("num_tile_rows_minus1", 0),
                  bitsField("uniform_spacing_flag", 1), bitsField("loop_filter_across_tiles_enabled_flag", 1)}),
         "tiles_enabled_flag"},
        {"another initial QP", H::hevc, kHevcPictureSet, set("init_qp_minus26", -4), "init_qp_minus26"},
        {"a picture set range extension", H::hevc, kHevcPictureSet,
         setWith("pps_extension_present_flag", 1,
                 {bitsField("pps_range_extension_flag", 1), bitsField("pps_extension_7bits", 0, 7),
                  bitsField("cross_component_prediction_enabled_flag", 0),
                  bitsField("chroma_qp_offset_list_enabled_flag", 0), ueField("log2_sao_offset_scale_luma", 0),
                  ueField("log2_sao_offset_scale_chroma", 0)}),
         "pps_extension_present_flag"},
        {"picture set scaling lists", H::hevc, kHevcPictureSet,
         setWith("pps_scaling_list_data_present_flag", 1, {bitsField("scaling_list_pred_mode_flag", 0)}),
         "pps_scaling_list_data_present_flag"},
        {"a picture set of id 1", H::hevc, kHevcPictureSet, set("pps_pic_parameter_set_id", 1),
         "pps_pic_parameter_set_id"},
        // H.264 sequence sets.
        {"Baseline", H::h264, kH264SequenceSet, set("profile_idc", 66), "profile_idc"},
        {"4:2:2", H::h264, kH264SequenceSet, set("chroma_format_idc", 2), "chroma_format_idc"},
        {"10-bit chroma", H::h264, kH264SequenceSet, set("bit_depth_chroma_minus8", 2), "bit_depth_chroma_minus8"},
        {"scaling matrices", H::h264, kH264SequenceSet,
         setWith("seq_scaling_matrix_present_flag", 1,
                 ParameterSetFields(8, bitsField("seq_scaling_list_present_flag", 0))),
         "seq_scaling_matrix_present_flag"},
        {"fields", H::h264, kH264SequenceSet,
         setWith("frame_mbs_only_flag", 0, {bitsField("mb_adaptive_frame_field_flag", 0)}), "frame_mbs_only_flag"},
        {"four reference frames", H::h264, kH264SequenceSet, set("max_num_ref_frames", 4), "max_num_ref_frames"},
        {"picture order counts", H::h264, kH264SequenceSet,
         setWith("pic_order_cnt_type", 0, {ueField("log2_max_pic_order_cnt_lsb_minus4", 2)}), "pic_order_cnt_type"},
        {"a width beyond the bound", H::h264, kH264SequenceSet, set("pic_width_in_mbs_minus1", 512),
         "pic_width_in_mbs_minus1"},
        {"no bitstream restriction",
         H::h264, kH264SequenceSet,
         [](ParameterSetFields f) {
             // The fields behind this flag exist only when it is 1, and they are the last of the
             // sequence set. Cutting them off before clearing the flag leaves a complete set;
             // clearing it alone would leave their bits as stray data after the end.
             return withValue(upTo(std::move(f), "bitstream_restriction_flag"), "bitstream_restriction_flag", 0);
         },
         "bitstream_restriction_flag"},
        {"a reorder depth", H::h264, kH264SequenceSet, set("max_num_reorder_frames", 1), "max_num_reorder_frames"},
        {"buffering beyond the references", H::h264, kH264SequenceSet, set("max_dec_frame_buffering", 3),
         "max_dec_frame_buffering"},
        {"HRD parameters", H::h264, kH264SequenceSet,
         setWith("nal_hrd_parameters_present_flag", 1,
                 {ueField("cpb_cnt_minus1", 0), bitsField("bit_rate_scale", 0, 4), bitsField("cpb_size_scale", 0, 4),
                  ueField("bit_rate_value_minus1", 1000), ueField("cpb_size_value_minus1", 1000),
                  bitsField("cbr_flag", 0), bitsField("initial_cpb_removal_delay_length_minus1", 23, 5),
                  bitsField("cpb_removal_delay_length_minus1", 23, 5),
                  bitsField("dpb_output_delay_length_minus1", 23, 5), bitsField("time_offset_length", 24, 5)}),
         "nal_hrd_parameters_present_flag"},
        {"a byte after the last field", H::h264, kH264SequenceSet, withTrailingByte, "rbsp_trailing_bits"},
        {"a low priority", H::h264, kH264SequenceSet, set("nal_ref_idc", 1), "nal_ref_idc"},
        // H.264 picture sets.
        {"slice groups", H::h264, kH264PictureSet,
         setWith("num_slice_groups_minus1", 1, {ueField("slice_group_map_type", 2)}), "num_slice_groups_minus1"},
        {"no 8 × 8 transform", H::h264, kH264PictureSet, set("transform_8x8_mode_flag", 0), "transform_8x8_mode_flag"},
        {"picture scaling matrices", H::h264, kH264PictureSet,
         setWith("pic_scaling_matrix_present_flag", 1,
                 ParameterSetFields(8, bitsField("pic_scaling_list_present_flag", 0))),
         "pic_scaling_matrix_present_flag"},
        {"a chroma QP offset", H::h264, kH264PictureSet, set("chroma_qp_index_offset", -2),
         "chroma_qp_index_offset"},
        {"a byte after the last field", H::h264, kH264PictureSet, withTrailingByte, "rbsp_trailing_bits"},
    };
    const auto hevc = encodeClip(H::hevc, 640, 360, 1);
    const auto h264 = encodeClip(H::h264, 640, 360, 1);
    // One recorder for all cases, so from the second case on a refusal meets a decoder that has
    // already shown frames. The decoder limits how often a keyframe of another codec may replace
    // its session, and with the rows grouped by codec that happens once, at the first H.264 row.
    // Rows of the two codecs mixed together could have good keyframes refused for that reason.
    Recorder r;
    for (const auto* clip : {&hevc, &h264}) {
        const EncodedFrame& key = (*clip)[0].encoded;
        for (const SharedBytes& ours : key.parameterSets) {
            // Shows that reading into fields and writing back loses nothing. Otherwise a refusal
            // below could come from the rewriting and not from the edit.
            const SharedBytes written =
                testing::writeParameterSet(key.codec, testing::fieldsOf(key.codec, ours.view()));
            EXPECT_EQ(written, ours) << "written again";
        }
    }
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.codec)) + ": " + c.name);
        const EncodedFrame& key = (c.codec == H::hevc ? hevc : h264)[0].encoded;
        // Each case starts again from the encoder's own set, so edits do not add up from one row
        // to the next.
        const SharedBytes edited =
            testing::writeParameterSet(c.codec, c.edit(testing::fieldsOf(c.codec, setOf(key, c.type).view())));
        const ParameterSetReading reading = readParameterSet(c.codec, edited.view());
        // Comparing the field's name, and not just the fact of a refusal, catches an edit that
        // upset an earlier field or one that slipped through and failed later.
        EXPECT_EQ(reading.refusedAt, c.refusedAt) << describe(reading);
        // The recorder's frames are not cleared between cases, so the count is taken afresh here
        // and compared by difference.
        const std::size_t shown = r.frames.size();
        EXPECT_EQ(r.decode(withSet(key, c.type, edited)), VideoCodecError::Kind::decode);
        EXPECT_EQ(r.decode(key), std::nullopt);
        // Exactly one more picture: the good keyframe was shown and the edited one was not. Had
        // both been shown, the count would have risen by two.
        EXPECT_EQ(r.frames.size(), shown + 1);
    }
}

}  // namespace
}  // namespace ov::kit
