#include <algorithm>

#include "kit/codec/parameter_set_reader.hpp"
#include "kit/codec/slice_headers.hpp"

namespace ov::kit {

namespace {

constexpr int kNonIdrSlice = 1;
constexpr int kIdrSlice = 5;
// Slice types; libx264 writes each plus 5 (every slice of the picture of the type).
constexpr std::int64_t kSliceP = 5;
constexpr std::int64_t kSliceI = 7;

}  // namespace

// libx264 at the settings our hosts use (see readH264ParameterSet): P and I
// slices of one reference frame, CABAC with its first tables, no deblocking
// filter (the fastest preset).
ParameterSetReading readH264SliceHeader(const SliceLayout& layout, std::span<const std::uint8_t> nal) {
    const auto payload = nal.empty() ? nal : nal.subspan(1);
    ParameterSetReader in(payload.first(std::min(payload.size(), kMaxSliceHeaderBytes)));
    const int header = nal.empty() ? -1 : nal[0];
    in.given("forbidden_zero_bit", header < 0 ? 1 : header >> 7, 1, only(0));
    in.given("nal_ref_idc", (header >> 5) & 3, 2, {2, 3});
    const int type = header & 0x1F;
    in.given("nal_unit_type", type, 5, {kNonIdrSlice, kIdrSlice, kIdrSlice - kNonIdrSlice});
    const bool idr = type == kIdrSlice;
    in.ue("first_mb_in_slice", {0, (layout.blockRows - 1) * layout.blockColumns, layout.blockColumns});
    const std::int64_t sliceType = in.ue("slice_type", idr ? only(kSliceI) : Allowed{kSliceP, kSliceI, 2});
    in.ue("pic_parameter_set_id", only(0));
    in.u("frame_num", 4, {0, 15});
    if (idr) in.ue("idr_pic_id", {0, 65535});
    if (sliceType == kSliceP) {
        in.flag("num_ref_idx_active_override_flag", false);
        in.flag("ref_pic_list_modification_flag_l0", false);
    }
    if (idr) {
        in.flag("no_output_of_prior_pics_flag", false);
        in.flag("long_term_reference_flag", false);
    } else {
        in.flag("adaptive_ref_pic_marking_mode_flag", false);
    }
    if (sliceType == kSliceP) in.ue("cabac_init_idc", only(0));
    in.se("slice_qp_delta", {-26, 25});
    in.ue("disable_deblocking_filter_idc", only(1));  // no filter, and so no offsets for it
    in.alignment("cabac_alignment_one_bit", true);
    const auto dataBytes = static_cast<std::int64_t>(payload.size() - escapedLength(payload, in.bytesRead()));
    in.given("slice_data_bytes", dataBytes, 32, {1, dataBytes});
    return std::move(in).fieldsRead();
}

}  // namespace ov::kit
