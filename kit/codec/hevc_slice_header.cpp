#include <algorithm>

#include "kit/codec/parameter_set_reader.hpp"
#include "kit/codec/slice_headers.hpp"

namespace ov::kit {

namespace {

constexpr int kTrailR = 1;
constexpr int kIdrNLp = 20;
constexpr std::int64_t kSliceP = 1;
constexpr std::int64_t kSliceI = 2;

// libx265 at the settings our hosts use (see readHevcParameterSet): each
// delta frame's header names the frame before and, from the third frame
// after a keyframe, the one before it, in a reference picture set of its own.
void readReferences(ParameterSetReader& in) {
    in.u("slice_pic_order_cnt_lsb", 8, {0, 255});
    in.flag("short_term_ref_pic_set_sps_flag", false);
    const std::int64_t negative = in.ue("num_negative_pics", {1, 2});
    in.ue("num_positive_pics", only(0));
    for (std::int64_t i = 0; i < negative; ++i) {
        in.ue("delta_poc_s0_minus1", only(0));
        in.flag("used_by_curr_pic_s0_flag", true);
    }
}

// With row substreams, one entry point per row after the first, each inside
// the slice's data (offsets count its bytes as sent, emulation prevention
// bytes among them); without, none.
void readEntryPoints(ParameterSetReader& in, const SliceLayout& layout, std::int64_t& total) {
    if (!layout.rowSubstreams) return;
    const std::int64_t count = in.ue("num_entry_point_offsets", only(layout.blockRows - 1));
    if (count == 0) return;
    const int width = static_cast<int>(in.ue("offset_len_minus1", {0, 31})) + 1;
    for (std::int64_t i = 0; i < count && !in.refused(); ++i) {
        total += in.u("entry_point_offset_minus1", width, {0, (std::int64_t{1} << width) - 1}) + 1;
    }
}

}  // namespace

ParameterSetReading readHevcSliceHeader(const SliceLayout& layout, std::span<const std::uint8_t> nal) {
    const auto payload = nal.size() < 2 ? nal.first(0) : nal.subspan(2);
    ParameterSetReader in(payload.first(std::min(payload.size(), kMaxSliceHeaderBytes)));
    const int header = nal.size() < 2 ? 0x8000 : nal[0] << 8 | nal[1];
    in.given("forbidden_zero_bit", header >> 15, 1, only(0));
    const int type = (header >> 9) & 0x3F;
    in.given("nal_unit_type", type, 6, {kTrailR, kIdrNLp, kIdrNLp - kTrailR});
    in.given("nuh_layer_id", (header >> 3) & 0x3F, 6, only(0));
    in.given("nuh_temporal_id_plus1", header & 7, 3, only(1));
    const bool idr = type == kIdrNLp;
    in.flag("first_slice_segment_in_pic_flag", true);
    if (idr) in.flag("no_output_of_prior_pics_flag", false);
    in.ue("slice_pic_parameter_set_id", only(0));
    const std::int64_t sliceType = in.ue("slice_type", idr ? only(kSliceI) : Allowed{kSliceP, kSliceI});
    if (!idr) {
        readReferences(in);
        in.flag("slice_temporal_mvp_enabled_flag", true);
    }
    if (sliceType == kSliceP) {
        in.flag("num_ref_idx_active_override_flag", false);  // one reference active
        in.ue("five_minus_max_num_merge_cand", only(3));     // two merge candidates
    }
    in.se("slice_qp_delta", {-26, 25});
    in.anyFlag("slice_loop_filter_across_slices_enabled_flag");
    std::int64_t substreamBytes = 0;
    readEntryPoints(in, layout, substreamBytes);
    in.flag("alignment_bit_equal_to_one", true);
    in.alignment("alignment_bit_equal_to_zero", false);
    const auto dataBytes = static_cast<std::int64_t>(payload.size() - escapedLength(payload, in.bytesRead()));
    in.given("slice_segment_data_bytes", dataBytes, 32, {substreamBytes + 1, dataBytes});
    return std::move(in).fieldsRead();
}

}  // namespace ov::kit
