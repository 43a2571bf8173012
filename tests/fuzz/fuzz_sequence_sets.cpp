// Feeds arbitrary sequence parameter sets to the decoder's own reader and to
// libavcodec, and fails when libavcodec takes a set whose coded size our
// reader reads otherwise, or whose pictures are not 4:2:0 at 8 bits where
// our reader says they are. The input is one byte whose low bit picks the
// codec, then the set's payload, after its NAL header. Sets our decoder
// refuses before reading (those hiding a start code) are skipped.
//
// libavcodec's reading comes from where it tells it: for H.264 the parser,
// which exports the coded size and pixel format of the set a slice refers
// to (the decoder reads a set it cannot read otherwise once more with its
// emulation prevention bytes in, and so is this harness); for HEVC the
// decoder, which exports them from the first set of its stream header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "kit/codec/av_handles.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/sequence_format.hpp"

using namespace ov::kit;

namespace {

const bool kQuiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

using Bytes = std::vector<std::uint8_t>;

struct Reading {
    int width = 0;
    int height = 0;
    int format = AV_PIX_FMT_NONE;
};

void appendUnit(Bytes& stream, std::span<const std::uint8_t> unit) {
    stream.insert(stream.end(), {0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
}

// A picture set 0 of sequence set 0 (CAVLC, one reference, deblocking control).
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

// `payload` behind `header`, with emulation prevention bytes put in so that
// it reads back unchanged, and a stop bit after it: the whole payload is then
// read as the decoder reads it the second time.
Bytes escaped(std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload) {
    Bytes unit(header.begin(), header.end());
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        if (zeros >= 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    unit.push_back(0x80);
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
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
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
        // The decoder's second reading: the payload as it stands, emulation prevention bytes and all.
        theirs = h264Reading(escaped(header, payload));
    }
    check(ours, theirs);
    return 0;
}
