#include "client/audio/stereo_resampler.hpp"


namespace ov::client::audio {

StereoResampler::Frame StereoResampler::stereo_frame(std::span<const float> samples,
                                                     std::size_t index) const {
    const float* frame = samples.data() + index * channels_;
    return channels_ >= 2 ? Frame{frame[0], frame[1]} : Frame{frame[0], frame[0]};
}

void StereoResampler::convert(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels,
                              std::vector<float>& out) {
    const std::uint32_t c = channels == 0 ? 1 : channels;
    const std::uint32_t r = rate == 0 ? 1 : rate;
    if (r != rate_ || c != channels_) {
        rate_ = r;
        channels_ = c;
        position_ = 0;
        previous_ = {0.0f, 0.0f};
    }

    const std::size_t n = samples.size() / c;
    if (r == output_rate) {
        for (std::size_t k = 0; k < n; ++k) {
            const Frame frame = stereo_frame(samples, k);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return;
    }
    if (n == 0) return;

    // Element 0 of the input sequence is the last frame of the previous
    // block, element k (1..n) the k-th frame of this one. Every output point
    // lies between two known elements, so a point that falls after this
    // block's last frame waits for the next block instead of being
    // extrapolated later.
    auto element = [&](std::size_t k) { return k == 0 ? previous_ : stereo_frame(samples, k - 1); };
    // Positions count in 1/48000 of an input frame, so that stepping by r of
    // them is exact and long streams do not drift.
    const std::uint64_t end = std::uint64_t{n} * output_rate;
    std::uint64_t p = position_;
    while (p < end) {
        const std::size_t i = p / output_rate;
        const auto f = static_cast<float>(static_cast<double>(p % output_rate) / output_rate);
        const Frame a = element(i);
        const Frame b = element(i + 1);
        out.push_back(a[0] + (b[0] - a[0]) * f);
        out.push_back(a[1] + (b[1] - a[1]) * f);
        p += r;
    }
    previous_ = element(n);
    position_ = p - end;
}

}  // namespace ov::client::audio
