#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client/audio/jitter.hpp"

// The output's converter: takes 48 kHz stereo from the jitter buffer and
// writes the device's rate and channel count by linear interpolation.
namespace ov::client::audio {

class FromStereo48 {
public:
    // A channel count or rate of 0 counts as 1.
    FromStereo48(std::size_t channels, std::uint32_t rate);

    // Writes out.size() interleaved device samples. Each call consumes
    // exactly the source frames its span of time covers, so consecutive
    // buffers join without a jump; the output starts with two silent frames.
    // Mono devices get the average of left and right; channels past the
    // second are silent.
    void fill(Jitter& jitter, std::span<float> out);

private:
    using Frame = std::array<float, 2>;

    std::vector<float> scratch_;
    std::size_t channels_;
    double pos_ = 0.0;
    Frame prev_{0.0f, 0.0f};
    Frame next_{0.0f, 0.0f};
    std::uint32_t rate_;
};

}  // namespace ov::client::audio
