// Feeds arbitrary sequence parameter sets to the decoder's own reader and to
// libavcodec, and fails when libavcodec takes a set whose coded size our
// reader reads otherwise, or whose pictures are not 4:2:0 at 8 bits where
// our reader says they are. The input is one byte whose low bit picks the
// codec and whose next bit says how the rest makes the set's payload (after
// its NAL header): as it stands, or as the values of a well-formed set's
// fields, a few of its bits then flipped (random bytes rarely make a set
// libavcodec takes). Sets our decoder refuses before reading (those hiding a
// start code) are skipped.
//
// libavcodec's reading comes from where it tells it: for H.264 the parser,
// which exports the coded size and pixel format of the set a slice refers
// to (the decoder reads a set it cannot read otherwise once more with its
// emulation prevention bytes in, and so is this harness; its third reading,
// which lets a set end early, reads the same bits as ours until ours runs
// out and refuses the set); for HEVC the decoder, which exports them from the
// first set of its stream header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kit/codec/av_handles.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/sequence_format.hpp"
#include "tests/kit/support/bit_writer.hpp"

using namespace ov::kit;

namespace {

const bool kQuiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

using Bytes = std::vector<std::uint8_t>;
using ov::kit::testing::BitWriter;

struct Reading {
    int width = 0;
    int height = 0;
    int format = AV_PIX_FMT_NONE;
};

void appendUnit(Bytes& stream, std::span<const std::uint8_t> unit) {
    stream.insert(stream.end(), {0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
}

// A picture set 0 of sequence set 0: CAVLC, one reference in each list, no weighting.
const Bytes kH264PictureSet{0x68, 0xCE, 0x38, 0x80};
// The start of an IDR slice of picture set 0: first macroblock 0, an I slice, then arbitrary bits.
const Bytes kH264Slice{0x65, 0x88, 0x84, 0x21, 0xA0};
// A video parameter set 0 as libx265 writes it: one layer, one sub-layer.
const Bytes kHevcVideoSet{0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00,
                          0x9E, 0x08, 0x00, 0x00, 0x03, 0x00, 0x00, 0x1E, 0x95, 0x98, 0x09};

Reading h264Reading(std::span<const std::uint8_t> sequenceSet) {
    Bytes stream;
    appendUnit(stream, sequenceSet);
    appendUnit(stream, kH264PictureSet);
    appendUnit(stream, kH264Slice);
    av::CodecContext context(avcodec_alloc_context3(nullptr));
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    std::uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, context.get(), &out, &outSize, stream.data(), static_cast<int>(stream.size()),
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    const Reading reading{parser->coded_width, parser->coded_height, parser->format};
    av_parser_close(parser);
    return reading;
}

// `payload` with emulation prevention bytes put in, so that it reads back unchanged.
Bytes withPreventionBytes(std::span<const std::uint8_t> payload) {
    Bytes unit;
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

Reading hevcReading(std::span<const std::uint8_t> sequenceSet) {
    Bytes header;
    appendUnit(header, kHevcVideoSet);
    appendUnit(header, sequenceSet);
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    av::CodecContext context(avcodec_alloc_context3(decoder));
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(header.begin(), header.end(), context->extradata);
    context->extradata_size = static_cast<int>(header.size());
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return {};
    return {context->coded_width, context->coded_height, context->pix_fmt};
}

// Profiles either reader gives chroma fields to, and some that neither does.
constexpr std::uint8_t kH264Profiles[] = {66, 77,  88,  100, 110, 122, 244, 44, 83,
                                          86, 118, 128, 138, 139, 134, 135, 144};

Bytes h264Fields(FuzzedDataProvider& in) {
    BitWriter out;
    const std::uint8_t profile =
        in.ConsumeBool() ? in.PickValueInArray(kH264Profiles) : in.ConsumeIntegral<std::uint8_t>();
    out.bits(profile, 8);
    out.bits(in.ConsumeIntegral<std::uint8_t>(), 8);  // constraint flags
    out.bits(in.ConsumeIntegral<std::uint8_t>(), 8);  // level
    out.ue(in.ConsumeIntegralInRange(0, 2));
    if (in.ConsumeBool()) {  // chroma fields, whatever the profile
        const int chroma = in.ConsumeIntegralInRange(0, 3);
        out.ue(chroma);
        if (chroma == 3) out.bits(in.ConsumeBool(), 1);
        const int depth = in.ConsumeIntegralInRange(0, 7);
        out.ue(depth);
        out.ue(in.ConsumeBool() ? depth : in.ConsumeIntegralInRange(0, 7));
        out.bits(in.ConsumeBool(), 1);
        const bool scaling = in.ConsumeBool();
        out.bits(scaling, 1);
        for (int list = 0; scaling && list < (chroma == 3 ? 12 : 8); ++list) {
            const bool present = in.ConsumeBool();
            out.bits(present, 1);
            // Deltas until a scale of 0, which repeats the last one to the end.
            int last = 8;
            for (int j = 0, next = 8; present && j < (list < 6 ? 16 : 64) && next != 0; ++j) {
                const int delta = in.ConsumeIntegralInRange(-8, 8);
                out.se(delta);
                next = (last + delta + 256) % 256;
                last = next == 0 ? last : next;
            }
        }
    }
    out.ue(in.ConsumeIntegralInRange(0, 13));  // log2_max_frame_num_minus4
    const int pocType = in.ConsumeIntegralInRange(0, 3);
    out.ue(pocType);
    if (pocType == 0) out.ue(in.ConsumeIntegralInRange(0, 13));
    if (pocType == 1) {
        out.bits(in.ConsumeBool(), 1);
        out.se(in.ConsumeIntegralInRange(-4, 4));
        out.se(in.ConsumeIntegralInRange(-4, 4));
        const int cycle = in.ConsumeIntegralInRange(0, 3);
        out.ue(cycle);
        for (int i = 0; i < cycle; ++i) out.se(in.ConsumeIntegralInRange(-4, 4));
    }
    out.ue(in.ConsumeIntegralInRange(0, 17));  // max_num_ref_frames
    out.bits(in.ConsumeBool(), 1);
    out.ue(in.ConsumeIntegralInRange(0, 1100));
    out.ue(in.ConsumeIntegralInRange(0, 1100));
    const bool frameOnly = in.ConsumeBool();
    out.bits(frameOnly, 1);
    if (!frameOnly) out.bits(in.ConsumeBool(), 1);
    out.bits(in.ConsumeBool(), 1);  // direct_8x8_inference_flag
    const bool crop = in.ConsumeBool();
    out.bits(crop, 1);
    for (int i = 0; crop && i < 4; ++i) out.ue(in.ConsumeIntegralInRange(0, 64));
    out.bits(0, 1);  // no VUI
    return out.finish();
}

Bytes hevcFields(FuzzedDataProvider& in) {
    BitWriter out;
    out.bits(in.ConsumeIntegralInRange(0, 1), 4);  // sps_video_parameter_set_id
    const int subLayers = in.ConsumeIntegralInRange(0, 7);
    out.bits(subLayers, 3);
    out.bits(1, 1);
    const auto profileTierLevel = [&] {
        out.bits(in.ConsumeIntegralInRange(1, 4), 8);  // space, tier, profile
        out.bits(in.ConsumeIntegral<std::uint32_t>(), 32);
        out.bits(in.ConsumeIntegral<std::uint64_t>(), 48);
    };
    profileTierLevel();
    out.bits(in.ConsumeIntegral<std::uint8_t>(), 8);
    std::vector<std::pair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        present.emplace_back(in.ConsumeBool(), in.ConsumeBool());
        out.bits(present.back().first, 1);
        out.bits(present.back().second, 1);
    }
    if (subLayers > 0) out.bits(0, 2 * (8 - subLayers));
    for (const auto& [profile, level] : present) {
        if (profile) profileTierLevel();
        if (level) out.bits(in.ConsumeIntegral<std::uint8_t>(), 8);
    }
    out.ue(in.ConsumeIntegralInRange(0, 16));  // sps_seq_parameter_set_id
    const int chroma = in.ConsumeIntegralInRange(0, 4);
    out.ue(chroma);
    if (chroma == 3) out.bits(in.ConsumeBool(), 1);
    out.ue(8 * in.ConsumeIntegralInRange(0, 2100) + (in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(0, 7)));
    out.ue(8 * in.ConsumeIntegralInRange(0, 2100) + (in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(0, 7)));
    const bool window = in.ConsumeBool();
    out.bits(window, 1);
    for (int i = 0; window && i < 4; ++i) out.ue(in.ConsumeIntegralInRange(0, 64));
    const int depth = in.ConsumeIntegralInRange(0, 8);
    out.ue(depth);
    out.ue(in.ConsumeBool() ? depth : in.ConsumeIntegralInRange(0, 8));
    out.ue(in.ConsumeIntegralInRange(0, 13));  // log2_max_pic_order_cnt_lsb_minus4
    const bool everySubLayer = in.ConsumeBool();
    out.bits(everySubLayer, 1);
    for (int i = everySubLayer ? 0 : subLayers; i <= subLayers; ++i) {
        out.ue(in.ConsumeIntegralInRange(0, 17));
        out.ue(in.ConsumeIntegralInRange(0, 17));
        out.ue(in.ConsumeIntegralInRange(0, 2));
    }
    out.ue(in.ConsumeIntegralInRange(0, 3));  // log2_min_luma_coding_block_size_minus3
    out.ue(in.ConsumeIntegralInRange(0, 3));
    out.ue(in.ConsumeIntegralInRange(0, 3));  // log2_min_luma_transform_block_size_minus2
    out.ue(in.ConsumeIntegralInRange(0, 3));
    out.ue(in.ConsumeIntegralInRange(0, 4));
    out.ue(in.ConsumeIntegralInRange(0, 4));
    out.bits(0, 1);  // no scaling lists
    out.bits(in.ConsumeBool(), 1);
    out.bits(in.ConsumeBool(), 1);
    out.bits(0, 1);  // no PCM
    out.ue(0);       // no short-term reference picture sets
    out.bits(0, 1);  // no long-term reference pictures
    out.bits(in.ConsumeBool(), 1);
    out.bits(in.ConsumeBool(), 1);
    out.bits(0, 1);  // no VUI
    out.bits(0, 1);  // no extensions
    return out.finish();
}

// A well-formed set's payload from the input's values, with a few of its bits flipped.
Bytes structuredPayload(VideoCodec codec, std::span<const std::uint8_t> input) {
    FuzzedDataProvider in(input.data(), input.size());
    const int flips = in.ConsumeIntegralInRange(0, 3);
    std::vector<std::size_t> flipAt;
    for (int i = 0; i < flips; ++i) flipAt.push_back(in.ConsumeIntegral<std::uint16_t>());
    Bytes payload = codec == VideoCodec::hevc ? hevcFields(in) : h264Fields(in);
    for (const std::size_t at : flipAt) {
        if (at / 8 < payload.size()) payload[at / 8] ^= static_cast<std::uint8_t>(0x80 >> (at % 8));
    }
    return withPreventionBytes(payload);
}

void check(const std::optional<SequenceFormat>& ours, const Reading& theirs) {
    if (theirs.width <= 0 || theirs.height <= 0 || !ours) return;  // taken by neither
    if (ours->width != static_cast<std::uint64_t>(theirs.width) ||
        ours->height != static_cast<std::uint64_t>(theirs.height)) {
        std::abort();
    }
    const bool ours420At8Bits =
        ours->chromaFormat == 1 && ours->lumaBitDepth == 8 && ours->chromaBitDepth == 8;
    if (ours420At8Bits && theirs.format != AV_PIX_FMT_YUV420P && theirs.format != AV_PIX_FMT_YUVJ420P)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const VideoCodec codec = (data[0] & 1) != 0 ? VideoCodec::h264 : VideoCodec::hevc;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    const Bytes structured = (data[0] & 2) != 0 ? structuredPayload(codec, input) : Bytes();
    const std::span<const std::uint8_t> payload =
        (data[0] & 2) != 0 ? std::span<const std::uint8_t>(structured) : input;
    const Bytes header = codec == VideoCodec::hevc ? Bytes{0x42, 0x01} : Bytes{0x67};
    Bytes unit = header;
    unit.insert(unit.end(), payload.begin(), payload.end());
    if (hidesStartCode(unit)) return 0;

    const auto ours = readSequenceFormat(codec, unit);
    if (codec == VideoCodec::hevc) {
        check(ours, hevcReading(unit));
        return 0;
    }
    Reading theirs = h264Reading(unit);
    if (theirs.width <= 0) {
        // The decoder's second reading: the payload as it stands, emulation
        // prevention bytes and all, read to its last bit.
        Bytes asStored = header;
        const Bytes stored = withPreventionBytes(payload);
        asStored.insert(asStored.end(), stored.begin(), stored.end());
        asStored.push_back(0x80);
        theirs = h264Reading(asStored);
    }
    check(ours, theirs);
    return 0;
}
