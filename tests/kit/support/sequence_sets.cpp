#include "tests/kit/support/sequence_sets.hpp"

#include <vector>

namespace ov::kit::testing {

namespace {

class BitWriter {
public:
    void bits(std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit(((value >> i) & 1) != 0);
    }
    void ue(std::uint64_t value) {
        const std::uint64_t coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        bits(0, length);
        bits(coded, length + 1);
    }
    // The stop bit, then zeros to the byte's end.
    std::vector<std::uint8_t> finish() {
        bit(true);
        while (count_ % 8 != 0) bit(false);
        return bytes_;
    }

private:
    void bit(bool on) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (on) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
        ++count_;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

// Header bytes, then the payload with emulation prevention bytes put in.
SharedBytes nalUnit(std::vector<std::uint8_t> header, const std::vector<std::uint8_t>& payload) {
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            header.push_back(3);
            zeros = 0;
        }
        header.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return SharedBytes(std::move(header));
}

SharedBytes h264SequenceSet(std::uint32_t width, std::uint32_t height, std::uint32_t id) {
    BitWriter out;
    out.bits(66, 8);  // Constrained Baseline
    out.bits(0xC0, 8);
    out.bits(51, 8);  // level 5.1
    out.ue(id);
    out.ue(0);  // log2_max_frame_num_minus4
    out.ue(2);  // pic_order_cnt_type
    out.ue(1);  // max_num_ref_frames
    out.bits(0, 1);
    out.ue((width + 15) / 16 - 1);
    out.ue((height + 15) / 16 - 1);
    out.bits(1, 1);  // frame_mbs_only_flag
    out.bits(1, 1);  // direct_8x8_inference_flag
    out.bits(0, 1);  // no cropping
    out.bits(0, 1);  // no VUI
    return nalUnit({0x67}, out.finish());
}

SharedBytes hevcSequenceSet(std::uint32_t width, std::uint32_t height, std::uint32_t id) {
    BitWriter out;
    out.bits(0, 4);  // sps_video_parameter_set_id
    out.bits(0, 3);  // one sub-layer
    out.bits(1, 1);
    out.bits(1, 8);            // profile space, tier, Main profile
    out.bits(0x60000000, 32);  // compatible with Main and Main 10
    out.bits(0x9, 4);          // progressive, frame only
    out.bits(0, 44);
    out.bits(186, 8);  // level 6.2
    out.ue(id);
    out.ue(1);  // 4:2:0
    out.ue(width);
    out.ue(height);
    out.bits(0, 1);  // no conformance window
    out.ue(0);       // 8-bit luma
    out.ue(0);       // 8-bit chroma
    out.ue(4);       // log2_max_pic_order_cnt_lsb_minus4
    out.bits(1, 1);  // sub-layer ordering info present
    out.ue(1);       // max_dec_pic_buffering_minus1
    out.ue(0);       // max_num_reorder_pics
    out.ue(0);       // max_latency_increase_plus1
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
    return codec == VideoCodec::hevc ? hevcSequenceSet(width, height, id)
                                     : h264SequenceSet(width, height, id);
}

}  // namespace ov::kit::testing
