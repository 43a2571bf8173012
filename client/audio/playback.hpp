#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "client/audio/jitter.hpp"
#include "client/audio/opus_codec.hpp"
#include "client/audio/output.hpp"
#include "proto/base/result.hpp"

// One active playback of the host's sound on the viewer: decodes arriving
// Opus packets (concealing short losses) into the jitter buffer that the
// output plays.
namespace ov::client::audio {

class Playback {
public:
    static constexpr int max_packet_frames = 5760;  // 120 ms, the longest Opus packet
    static constexpr int concealment_frames = 960;  // 20 ms, one packet of the host
    static constexpr std::uint32_t max_concealed_packets = 3;

    // A new decoder and jitter buffer, and an output on the default device
    // unless the environment sets "OV_NULL_AUDIO" (to any value), in which
    // case nothing is played. Waits for the device at most `output_limit`.
    static Result<Playback> open(std::chrono::milliseconds output_limit = Output::open_limit);

    Playback(OpusDecoderPtr decoder, std::shared_ptr<Jitter> jitter, std::optional<Output> output);

    // Decodes one packet into the jitter buffer. When one to three packets
    // are missing before it, each is concealed with 20 ms first. A packet
    // that fails to decode (an empty one included) still counts as received.
    Result<void> packet(std::uint32_t seq, std::span<const std::uint8_t> data);

    const std::shared_ptr<Jitter>& jitter() const { return jitter_; }
    bool plays() const { return output_.has_value(); }

private:
    void push_decoded(int frames);

    std::shared_ptr<Jitter> jitter_;
    OpusDecoderPtr decoder_;
    std::vector<float> buf_;
    std::optional<std::uint32_t> last_seq_;
    // Declared last so that dropping a playback stops its output first.
    std::optional<Output> output_;
};

}  // namespace ov::client::audio
