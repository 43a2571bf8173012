/*
 * Turns captured sound into numbered Opus packets and keeps the one slot that decides which
 * session gets them. A block entering through AudioSending::push is resampled into the session's
 * pending floats, cut into frames, encoded and handed to that session's sink. One mutex guards the
 * slot, so starts, stops and pushes may come from different threads.
 */
#include "client/audio/audio_out.hpp"

#include <utility>

namespace ov::client::audio {

Result<std::unique_ptr<AudioOut>> AudioOut::create(std::string session_id, AudioPacketSink tx) {
    auto encoder = make_opus_encoder(bitrate);
    if (!encoder.ok()) return std::move(encoder).error();
    return std::make_unique<AudioOut>(std::move(*encoder), std::move(session_id), std::move(tx));
}

AudioOut::AudioOut(OpusEncoderPtr encoder, std::string session_id, AudioPacketSink tx)
    : encoder_(std::move(encoder)), session_id_(std::move(session_id)), tx_(std::move(tx)) {
    pending_.reserve(2 * frame_floats);
}

void AudioOut::push(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels) {
    resampler_.convert(samples, rate, channels, pending_);

    std::size_t used = 0;
    // Leftover floats wait for the next call: with 5000 pending, two frames are encoded, `used`
    // ends at 3840 and 1160 stay. The loop header advances `used` even on `continue`, so a refused
    // frame is not tried again.
    for (; pending_.size() - used >= frame_floats; used += frame_floats) {
        const opus_int32 size =
            opus_encode_float(encoder_.get(), pending_.data() + used, static_cast<int>(frame_floats / 2),
                              packet_buf_.data(), static_cast<opus_int32>(packet_buf_.size()));
        // A frame the encoder refuses is skipped and uses no number.
        if (size < 0) continue;
        EncodedAudio packet{seq_++, {packet_buf_.begin(), packet_buf_.begin() + size}};
        // A full or closed queue drops the packet; its number stays used, so
        // the viewer sees the gap.
        tx_(std::move(packet));
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

AudioSending::AudioSending(std::function<void(bool)> on_sending) : on_sending_(std::move(on_sending)) {}

Result<void> AudioSending::start(std::string_view session_id, AudioPacketSink tx) {
    {
        std::lock_guard lock(mutex_);
        if (state_ && state_->session_id() == session_id) return {};
    }
    // Made with the slot unlocked, so a session already sending goes on meanwhile; if this fails,
    // it stays in place.
    auto state = AudioOut::create(std::string(session_id), std::move(tx));
    if (!state.ok()) return std::move(state).error();
    // Declared outside the locked block so that the old state is destroyed after the unlock.
    std::unique_ptr<AudioOut> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(state_, std::move(*state));
    }
    on_sending_(true);
    return {};
}

void AudioSending::stop(std::string_view session_id) {
    std::unique_ptr<AudioOut> taken;
    {
        std::lock_guard lock(mutex_);
        if (state_ && state_->session_id() == session_id) taken = std::move(state_);
    }
    if (taken) on_sending_(false);
}

void AudioSending::push(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels) {
    // Held through encoding and the sink call, so a sink must not call back into this object.
    std::lock_guard lock(mutex_);
    if (state_) state_->push(samples, rate, channels);
}

}  // namespace ov::client::audio
