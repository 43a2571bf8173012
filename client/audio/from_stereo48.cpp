/*
 * Resamples the jitter buffer's sound to the device's rate by sliding a position between two
 * neighbouring source frames. Each fill works out how many source frames it will pass, takes just
 * those, and interpolates between `prev_` and `next_`. The position and both frames carry over to
 * the next call, so one converter must serve one continuous stream.
 */
#include "client/audio/from_stereo48.hpp"

#include <algorithm>
#include <cmath>

namespace ov::client::audio {

FromStereo48::FromStereo48(std::size_t channels, std::uint32_t rate)
    : channels_(std::max<std::size_t>(channels, 1)), rate_(std::max<std::uint32_t>(rate, 1)) {}

void FromStereo48::fill(Jitter& jitter, std::span<float> out) {
    const std::size_t frames = out.size() / channels_;
    const double step = 48000.0 / rate_;
    // At 96000 Hz the step is 0.5: three frames from position 0 need floor(1.5) = 1 source frame
    // and end at 0.5, so the next three need floor(2.0) = 2.
    const double wanted = std::floor(static_cast<double>(frames) * step + pos_);
    const std::size_t need = wanted > 0.0 ? static_cast<std::size_t>(wanted) : 0;

    scratch_.resize(2 * need);
    jitter.take(scratch_);

    std::size_t used = 0;
    auto advance = [&] {
        prev_ = next_;
        // Adding `step` repeatedly can round differently from the product above; if the position
        // runs ahead of `need`, the last frame is repeated instead of reading past `scratch_`.
        if (used < need) next_ = {scratch_[2 * used], scratch_[2 * used + 1]};
        ++used;
        pos_ -= 1.0;
    };
    for (std::size_t f = 0; f < frames; ++f) {
        while (pos_ >= 1.0) advance();
        const auto t = static_cast<float>(pos_);
        const float left = prev_[0] + t * (next_[0] - prev_[0]);
        const float right = prev_[1] + t * (next_[1] - prev_[1]);
        float* frame = out.data() + channels_ * f;
        if (channels_ == 1) {
            frame[0] = (left + right) * 0.5f;
        } else {
            frame[0] = left;
            frame[1] = right;
            std::fill(frame + 2, frame + channels_, 0.0f);
        }
        pos_ += step;
    }
    while (used < need) advance();
    // Using up the remaining frames can push a position just under 1.0 below zero, which would
    // extrapolate in the next call.
    if (pos_ < 0.0) pos_ = 0.0;
    // A trailing partial frame, which devices never ask for, stays silent.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels_), out.end(), 0.0f);
}

}  // namespace ov::client::audio
