/*
 * Decodes numbered Opus packets into a shared jitter buffer that the output thread drains.
 * `packet` compares each number with the last one, fills short gaps with concealed sound, then
 * decodes the new data. The decoder and the scratch buffer are used without a lock, so calls to
 * `packet` must not overlap.
 */
#include "client/audio/playback.hpp"

#include <cstdlib>

namespace ov::client::audio {

Result<Playback> Playback::open(std::chrono::milliseconds output_limit) {
    auto decoder = make_opus_decoder();
    if (!decoder.ok()) return std::move(decoder).error();
    auto jitter = std::make_shared<Jitter>();
    std::optional<Output> output;
    if (std::getenv("OV_NULL_AUDIO") == nullptr) {
        auto opened = Output::open(jitter, output_limit);
        if (!opened.ok()) return std::move(opened).error();
        output.emplace(std::move(*opened));
    }
    return Playback(std::move(*decoder), std::move(jitter), std::move(output));
}

Playback::Playback(OpusDecoderPtr decoder, std::shared_ptr<Jitter> jitter, std::optional<Output> output)
    : jitter_(std::move(jitter)),
      decoder_(std::move(decoder)),
      buf_(2 * max_packet_frames, 0.0f),
      output_(std::move(output)) {}

void Playback::push_decoded(int frames) {
    // The decoder counts frames per channel, so 960 frames are 1920 interleaved floats.
    jitter_->push(std::span<const float>(buf_.data(), 2 * static_cast<std::size_t>(frames)));
}

Result<void> Playback::packet(std::uint32_t seq, std::span<const std::uint8_t> data) {
    if (last_seq_) {
        // Unsigned arithmetic: 13 after 10 gives 2 missing, and 0 after 4294967295 gives 0. A
        // repeated number gives 4294967295, beyond the limit, so nothing is concealed, though the
        // packet is still decoded.
        const std::uint32_t missing = seq - *last_seq_ - 1;
        if (missing >= 1 && missing <= max_concealed_packets) {
            for (std::uint32_t k = 0; k < missing; ++k) {
                // Null data asks libopus to conceal a loss of the given length, which must match
                // the duration of the lost packet.
                const int frames =
                    opus_decode_float(decoder_.get(), nullptr, 0, buf_.data(), concealment_frames, 0);
                if (frames > 0) push_decoded(frames);
            }
        }
    }
    // Set before the data is checked, so a packet that fails is not counted as missing when the
    // next one arrives.
    last_seq_ = seq;

    // Every Opus packet holds at least one byte; the decoder would take an
    // empty one as a request to conceal 120 ms.
    if (data.empty()) return opus_error(OPUS_INVALID_PACKET);
    const int frames = opus_decode_float(decoder_.get(), data.data(), static_cast<opus_int32>(data.size()),
                                         buf_.data(), max_packet_frames, 0);
    if (frames < 0) return opus_error(frames);
    push_decoded(frames);
    return {};
}

}  // namespace ov::client::audio
