/*
 * Works out from a keyframe's parameter sets the grid of blocks its slices must cover, then holds
 * a frame's slice headers against it. sliceLayoutOf comes first and picks values by field name out
 * of each set's reading; slicesFitLayout then takes that layout and reads every slice through
 * readSliceHeader. Nothing is kept between calls, so one layout can serve many frames.
 */
#include "kit/codec/slice_headers.hpp"

#include <algorithm>
#include <string_view>

#include "kit/codec/nal_units.hpp"
#include "kit/codec/parameter_set_reader.hpp"

namespace ov::kit {

namespace {

// libx264's two slice threads: pictures of a few rows of macroblocks and
// more are cut in two, the second slice from the middle row (rounded down).
constexpr std::size_t kMaxH264Slices = 2;

// The first block of the slice of index `slice` in a picture.
std::int64_t sliceStart(const SliceLayout& layout, std::size_t slice) {
    // The division comes before the product, so the result is always the first block of a row: 45
    // rows of 80 blocks give 46 / 2 * 80 = 1840.
    return slice == 0 ? 0 : (layout.blockRows + 1) / 2 * layout.blockColumns;
}

// The first field of that name, or nothing when the reading has none, which keeps an absent field
// apart from one that is zero.
std::optional<std::int64_t> valueOf(const ParameterSetReading& reading, std::string_view name) {
    const auto field = std::find_if(reading.fields.begin(), reading.fields.end(),
                                    [name](const ParameterSetField& f) { return f.name == name; });
    if (field == reading.fields.end()) return std::nullopt;
    return field->value;
}

// Rounds up, so a partly filled block counts: 1080 samples in blocks of 64 (log2 6) give 1143 >> 6
// = 17.
std::int64_t blocks(std::int64_t samples, std::int64_t blockLog2) {
    return (samples + (std::int64_t{1} << blockLog2) - 1) >> blockLog2;
}

}  // namespace

std::optional<SliceLayout> sliceLayoutOf(VideoCodec codec, std::span<const SharedBytes> sets) {
    SliceLayout layout{codec};
    bool sequence = false;
    bool picture = false;
    for (const SharedBytes& set : sets) {
        const ParameterSetReading reading = readParameterSet(codec, set.view());
        if (!reading.taken()) return std::nullopt;
        if (codec == VideoCodec::hevc) {
            const auto width = valueOf(reading, "pic_width_in_luma_samples");
            const auto height = valueOf(reading, "pic_height_in_luma_samples");
            // Coding blocks of 16 (log2_min_luma_coding_block_size_minus3 1).
            const auto treeBlockLog2 = valueOf(reading, "log2_diff_max_min_luma_coding_block_size");
            // Sets are told apart by the fields they yield, so their order in the list does not
            // matter.
            if (width && height && treeBlockLog2) {
                layout.blockColumns = blocks(*width, 4 + *treeBlockLog2);
                layout.blockRows = blocks(*height, 4 + *treeBlockLog2);
                sequence = true;
            }
            if (const auto sync = valueOf(reading, "entropy_coding_sync_enabled_flag")) {
                layout.rowSubstreams = *sync != 0;
                picture = true;
            }
        } else {
            const auto columns = valueOf(reading, "pic_width_in_mbs_minus1");
            const auto rows = valueOf(reading, "pic_height_in_map_units_minus1");
            if (columns && rows) {
                // The field holds one less than the count: 119 means 120 columns.
                layout.blockColumns = *columns + 1;
                layout.blockRows = *rows + 1;
                sequence = true;
            }
            picture = picture || valueOf(reading, "pic_parameter_set_id").has_value();
        }
    }
    if (!sequence || !picture) return std::nullopt;
    return layout;
}

ParameterSetReading readSliceHeader(const SliceLayout& layout, std::span<const std::uint8_t> nal) {
    return layout.codec == VideoCodec::hevc ? readHevcSliceHeader(layout, nal)
                                            : readH264SliceHeader(layout, nal);
}

bool slicesFitLayout(const SliceLayout& layout, std::span<const std::span<const std::uint8_t>> units) {
    const std::size_t maxSlices = layout.codec == VideoCodec::hevc ? 1 : kMaxH264Slices;
    std::size_t slices = 0;
    for (const auto unit : units) {
        if (!isSlice(layout.codec, unit)) continue;
        // Counted before its header is read: a slice too many is refused unread, and slices - 1
        // below is this slice's index.
        if (++slices > maxSlices) return false;
        const ParameterSetReading reading = readSliceHeader(layout, unit);
        if (!reading.taken()) return false;
        // HEVC slices start the picture (first_slice_segment_in_pic_flag).
        if (valueOf(reading, "first_mb_in_slice").value_or(0) != sliceStart(layout, slices - 1)) return false;
    }
    // A frame without any slice does not fit.
    return slices > 0;
}

}  // namespace ov::kit
