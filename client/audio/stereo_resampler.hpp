#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Turns captured blocks of any sample rate and channel count into
// interleaved 48 kHz stereo, carrying the interpolation across blocks.
namespace ov::client::audio {

class StereoResampler {
public:
    using Frame = std::array<float, 2>;

    static constexpr std::uint32_t output_rate = 48000;

    // Appends the converted samples of one block to `out`. A rate or channel
    // count of 0 counts as 1; an incomplete last frame is dropped. The first
    // two channels are kept (a mono channel is used for both sides). A change
    // of format from the previous block restarts the interpolation.
    void convert(std::span<const float> samples, std::uint32_t rate, std::uint32_t channels,
                 std::vector<float>& out);

    // Read position of the next output frame relative to the last frame of
    // the previous block, in input frames; always in [0, step).
    double position() const { return static_cast<double>(position_) / output_rate; }
    Frame previous() const { return previous_; }

private:
    Frame stereo_frame(std::span<const float> samples, std::size_t index) const;

    std::uint32_t rate_ = output_rate;
    std::uint32_t channels_ = 2;
    std::uint64_t position_ = 0;  // in 1/48000 of an input frame
    Frame previous_{0.0f, 0.0f};
};

}  // namespace ov::client::audio
