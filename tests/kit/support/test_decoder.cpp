/*
 * Turns an encoded frame back into a picture by rewriting its length-prefixed NAL units as an
 * Annex B stream and feeding that to a libavcodec decoder. decode() relies on annexB(), which in
 * turn splits the data with lengthPrefixedUnits(). The decoder context lives across calls and
 * holds the reference pictures, so a stream's frames must be passed in coding order.
 */
#include "tests/kit/support/test_decoder.hpp"

namespace ov::kit::testing {

TestDecoder::TestDecoder(VideoCodec codec) {
    const AVCodec* decoder =
        avcodec_find_decoder(codec == VideoCodec::hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    context_.reset(avcodec_alloc_context3(decoder));
    // Frame threading would hold pictures back by some frames, while decode() expects each picture
    // right after its packet.
    context_->thread_count = 1;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // An empty context_ records the failure; decode() then returns nothing.
    if (avcodec_open2(context_.get(), decoder, nullptr) < 0) context_.reset();
}

av::Frame TestDecoder::decode(const EncodedFrame& frame) {
    if (!context_) return nullptr;
    std::vector<std::uint8_t> stream = annexB(frame);
    av::Packet packet(av_packet_alloc());
    // The packet gets its own buffer because libavcodec needs padding after the payload, which a
    // plain vector lacks.
    if (av_new_packet(packet.get(), static_cast<int>(stream.size())) < 0) return nullptr;
    std::copy(stream.begin(), stream.end(), packet->data);
    if (avcodec_send_packet(context_.get(), packet.get()) < 0) return nullptr;
    av::Frame picture(av_frame_alloc());
    // A decoder that wants more input also answers with a negative code, so a delayed picture
    // counts as a failure here.
    if (avcodec_receive_frame(context_.get(), picture.get()) < 0) return nullptr;
    return picture;
}

std::vector<std::uint8_t> annexB(const EncodedFrame& frame) {
    std::vector<std::uint8_t> stream;
    const auto append = [&](std::span<const std::uint8_t> nal) {
        stream.insert(stream.end(), {0, 0, 0, 1});
        stream.insert(stream.end(), nal.begin(), nal.end());
    };
    for (const SharedBytes& set : frame.parameterSets) append(set.view());
    // Malformed data adds no units at all, which leaves only the parameter sets in the stream.
    for (const auto nal :
         lengthPrefixedUnits(frame.data).value_or(std::vector<std::span<const std::uint8_t>>{})) {
        append(nal);
    }
    return stream;
}

// The spans point into the bytes of `data` and are valid only as long as those are. Empty data
// gives an empty list, not nullopt.
std::optional<std::vector<std::span<const std::uint8_t>>> lengthPrefixedUnits(const SharedBytes& data) {
    std::vector<std::span<const std::uint8_t>> units;
    const auto bytes = data.view();
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) return std::nullopt;
        // The length is big-endian: 00 00 01 02 means 0 + 0 + 256 + 2 = 258 bytes.
        const std::size_t length = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                                   (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        at += 4;
        // Comparing with the bytes left, instead of adding length to `at`, cannot overflow.
        if (length == 0 || length > bytes.size() - at) return std::nullopt;
        units.push_back(bytes.subspan(at, length));
        at += length;
    }
    return units;
}

double lumaPsnr(const PixelBuffer& source, const AVFrame& decoded) {
    return lumaPsnr(source.plane(0), source.stride(0), decoded.data[0], decoded.linesize[0], source.width(),
                    source.height());
}

}  // namespace ov::kit::testing
