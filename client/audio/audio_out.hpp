#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/audio/opus_codec.hpp"
#include "client/audio/stereo_resampler.hpp"
#include "proto/base/result.hpp"
#include "proto/messages/bounds.hpp"

// The host's system-audio sending: captured samples become 20 ms Opus
// packets for the one session that asked for sound.
namespace ov::client::audio {

// One Opus packet for the viewer, numbered in the order made.
struct EncodedAudio {
    std::uint32_t seq = 0;
    std::vector<std::uint8_t> data;
};

// Puts a packet into the session's control queue without waiting; false when
// the queue is full or closed (the packet is then dropped).
using AudioPacketSink = std::function<bool(EncodedAudio)>;

// The sending state of one session.
class AudioOut {
public:
    static constexpr int bitrate = 96000;
    static constexpr std::size_t frame_floats = 1920;  // 960 stereo frames, 20 ms at 48 kHz
    static constexpr std::size_t max_packet = proto::max_audio_packet_bytes;

    // Makes the encoder and the state; fails with "Opus: " and the codec's
    // description when the encoder cannot be made.
    static Result<std::unique_ptr<AudioOut>> create(std::string session_id, AudioPacketSink tx);

    AudioOut(OpusEncoderPtr encoder, std::string session_id, AudioPacketSink tx);

    // Converts one captured block, encodes every complete 20 ms frame and
    // offers each packet to the sink. Never waits.
    void push(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels);

    const std::string& session_id() const { return session_id_; }
    std::uint32_t next_seq() const { return seq_; }
    std::size_t pending_floats() const { return pending_.size(); }

private:
    OpusEncoderPtr encoder_;
    std::vector<float> pending_;
    std::array<std::uint8_t, max_packet> packet_buf_{};
    std::string session_id_;
    AudioPacketSink tx_;
    StereoResampler resampler_;
    std::uint32_t seq_ = 0;
};

// The one slot for audio sending of a host run: at most one session sends at
// a time, and the newest start wins.
class AudioSending {
public:
    // `on_sending` is told when sending starts (true) and stops (false); it is
    // never called with the slot locked.
    explicit AudioSending(std::function<void(bool)> on_sending);

    // Starts sending for `session_id`. Starting again for the same session
    // changes nothing; a start for another session replaces its state
    // without a report for the old one.
    Result<void> start(std::string_view session_id, AudioPacketSink tx);

    // Stops sending when `session_id` is the one sending; otherwise nothing.
    void stop(std::string_view session_id);

    // Hands a captured block to the sending session, or drops it when no
    // session is sending.
    void push(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels);

private:
    std::function<void(bool)> on_sending_;
    std::mutex mutex_;
    std::unique_ptr<AudioOut> state_;
};

}  // namespace ov::client::audio
