/*
 * Finds the coded picture size in an H.264 or HEVC sequence parameter set. sequencePictureSize
 * checks the unit's type, strips the header and prevention bytes, and hands a BitReader to
 * h264Size or hevcSize. Those walk the fields in stream order up to the size: most have no fixed
 * position, so even an unused one must be read at its exact length. A failed read is remembered by
 * the reader and checked once, before a size is returned.
 */
#include "kit/codec/sequence_picture_size.hpp"

#include <vector>

namespace ov::kit {

namespace {

constexpr int kH264SequenceSet = 7;
constexpr int kHevcSequenceSet = 33;

// The payload of a NAL unit without its emulation prevention bytes (00 00 03 → 00 00).
std::vector<std::uint8_t> rawPayload(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> raw;
    raw.reserve(payload.size());
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        // Counts zeros in the stored bytes, so a longer run such as 00 00 00 03 loses its 03 too.
        zeros = byte == 0 ? zeros + 1 : 0;
        raw.push_back(byte);
    }
    return raw;
}

// Reads bits most significant first; a read past the end marks the reader failed.
class BitReader {
public:
    explicit BitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool failed() const { return failed_; }

    std::uint64_t bits(int count) {
        std::uint64_t value = 0;
        // Beyond 64 bits the earliest ones are shifted out, which is harmless for skip(88): it
        // needs only the position to move.
        for (int i = 0; i < count; ++i) value = (value << 1) | bit();
        return value;
    }

    void skip(int count) { bits(count); }

    // Exp-Golomb, unsigned; more than 31 leading zeros is malformed.
    std::uint64_t ue() {
        int zeros = 0;
        while (!failed_ && bit() == 0) {
            // With at most 31 zeros the value stays below 2^32, so the callers can add 1 and
            // multiply by 32 in 64 bits without overflow. The limit also ends the loop on a long
            // run of zeros.
            if (++zeros > 31) failed_ = true;
        }
        if (failed_) return 0;
        return (std::uint64_t{1} << zeros) - 1 + bits(zeros);
    }

    // Signed and unsigned codes have the same length and differ only in how the value is mapped,
    // so ue() skips either.
    void skipSe() { ue(); }

private:
    std::uint64_t bit() {
        if (position_ >= bytes_.size() * 8) {
            // The position stays at the end, so each later read fails too and gives 0; callers may
            // read on and test failed() afterwards.
            failed_ = true;
            return 0;
        }
        const std::uint64_t value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
        ++position_;
        return value;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

bool hasH264ChromaFields(std::uint64_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

// A list has no length of its own: its codes stop once `next` becomes 0, and the remaining rounds
// read nothing. The values must therefore be followed, though none is kept.
void skipH264ScalingList(BitReader& in, int size) {
    std::int64_t last = 8;
    std::int64_t next = 8;
    for (int j = 0; j < size && !in.failed(); ++j) {
        if (next != 0) {
            // se(v): the delta's magnitude only matters for the next value's being zero.
            const std::uint64_t code = in.ue();
            const std::int64_t delta = (code & 1) != 0 ? static_cast<std::int64_t>((code + 1) / 2)
                                                       : -static_cast<std::int64_t>(code / 2);
            // Wraps into 0 to 255, also for negative sums: 8 - 10 gives 254. From 8, code 16 is a
            // delta of -8, which gives 0 and ends the codes.
            next = ((last + delta) % 256 + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

std::optional<SequencePictureSize> h264Size(BitReader in) {
    const std::uint64_t profile = in.bits(8);
    in.skip(16);  // constraint flags, level
    in.ue();      // seq_parameter_set_id
    if (hasH264ChromaFields(profile)) {
        const std::uint64_t chromaFormat = in.ue();
        if (chromaFormat == 3) in.skip(1);  // separate_colour_plane_flag
        in.ue();                            // bit_depth_luma_minus8
        in.ue();                            // bit_depth_chroma_minus8
        in.skip(1);                         // qpprime_y_zero_transform_bypass_flag
        if (in.bits(1) != 0) {              // seq_scaling_matrix_present_flag
            const int lists = chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists && !in.failed(); ++i) {
                // The first six lists are 4x4 with 16 entries, the others 8x8 with 64; a list
                // whose flag is 0 has no codes.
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
        in.skipSe();
        in.skipSe();
        const std::uint64_t cycle = in.ue();
        // Bounds the loop below by the largest count the field may have.
        if (cycle > 255) return std::nullopt;
        for (std::uint64_t i = 0; i < cycle && !in.failed(); ++i) in.skipSe();
    }
    in.ue();     // max_num_ref_frames
    in.skip(1);  // gaps_in_frame_num_value_allowed_flag
    const std::uint64_t widthInMacroblocks = in.ue() + 1;
    const std::uint64_t heightInMapUnits = in.ue() + 1;
    const std::uint64_t frameMacroblocksOnly = in.bits(1);
    if (in.failed()) return std::nullopt;
    // Without frame_mbs_only the map units cover two fields, so the height doubles: 68 units with
    // the flag, or 34 without, both give 1088. Cropping comes later in the set and is not applied,
    // so 1080-line video reports 1088.
    return SequencePictureSize{widthInMacroblocks * 16, heightInMapUnits * 16 * (2 - frameMacroblocksOnly)};
}

std::optional<SequencePictureSize> hevcSize(BitReader in) {
    in.skip(4);  // sps_video_parameter_set_id
    // Three bits give at most 7, within the arrays of 8 below.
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
    // Fills the flags up to eight pairs: with 2 sub-layers, 4 flag bits and 12 reserved ones make
    // 16.
    if (subLayers > 0) in.skip(2 * (8 - subLayers));  // reserved_zero_2bits
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) in.skip(88);
        if (levelPresent[i]) in.skip(8);
    }
    in.ue();                       // sps_seq_parameter_set_id
    if (in.ue() == 3) in.skip(1);  // chroma_format_idc, separate_colour_plane_flag
    const std::uint64_t width = in.ue();
    const std::uint64_t height = in.ue();
    if (in.failed()) return std::nullopt;
    // HEVC codes the size directly in luma samples, so nothing is scaled; the conformance window,
    // which follows, is not applied.
    return SequencePictureSize{width, height};
}

}  // namespace

std::optional<SequencePictureSize> sequencePictureSize(VideoCodec codec, std::span<const std::uint8_t> nal) {
    if (codec == VideoCodec::hevc) {
        // The HEVC header takes two bytes, with the type in the middle six bits of the first: 42
        // hex gives 33. H.264 has one byte with the type in its low five bits: 67 hex gives 7.
        if (nal.size() < 2 || ((nal[0] >> 1) & 0x3F) != kHevcSequenceSet) return std::nullopt;
        return hevcSize(BitReader(rawPayload(nal.subspan(2))));
    }
    if (nal.empty() || (nal[0] & 0x1F) != kH264SequenceSet) return std::nullopt;
    return h264Size(BitReader(rawPayload(nal.subspan(1))));
}

}  // namespace ov::kit
