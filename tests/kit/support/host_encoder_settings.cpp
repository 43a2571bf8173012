/*
 * Lists encoder settings for tests and runs short clips to collect what the encoder writes at one
 * of them. The list crosses sizes with frame rates and bit rates, in full or thinned out by size.
 * Both collecting functions go through one clip maker, which places the keyframe request and the
 * rate change; they differ in the clip's length and in keeping whole frames or just the parameter
 * sets.
 */
#include "tests/kit/support/host_encoder_settings.hpp"

#include <iterator>

#include "kit/codec/host_rates.hpp"
#include "tests/kit/support/encoded_clip.hpp"

namespace ov::kit::testing {

namespace {

// Also taken by index: the thinned list uses the second, 60, and the first for one extra entry.
constexpr std::int64_t kFrameRates[] = {30, 60};

struct Size {
    std::int32_t width;
    std::int32_t height;
};

// The smallest first: libx264 takes any even size, libx265 none below 16 × 16.
constexpr Size kSmallestH264{2, 2};
constexpr Size kSmallestHevc{16, 16};
constexpr Size kSizes[] = {{18, 16},     {66, 38},     {640, 360},   {642, 362},  {1366, 768},
                           {1920, 1080}, {2560, 1440}, {3840, 2160}, {5120, 2880}};

// A clip of `count` frames at `settings`, with a keyframe request before the
// frame `keyframeAt` and a change of rate before the frame `bitrateChangeAt`.
std::vector<ClipFrame> clipWithRequests(const EncoderSettings& settings, int count, int keyframeAt,
                                        int bitrateChangeAt) {
    const std::int64_t lowest = kHostRates[0];
    // A clip already at the lowest rate would see no change if it were asked for that rate again.
    const std::int64_t changed = settings.bitrate == lowest ? kHostRates[std::size(kHostRates) - 1] : lowest;
    return encodeClip(
        settings, count,
        {.keyframeAt = keyframeAt, .bitrateChangeAt = bitrateChangeAt, .changedBitrate = changed});
}

}  // namespace

std::vector<EncoderSettings> hostEncoderSettings(VideoCodec codec, bool everyCombination) {
    std::vector<EncoderSettings> settings;
    const auto add = [&](Size size, std::int64_t fps, std::int64_t rate) {
        settings.push_back({codec, size.width, size.height, fps, rate, 10.0});
    };
    // The smallest size must stay first and the largest last, since the choices below go by
    // position.
    std::vector<Size> sizes{codec == VideoCodec::h264 ? kSmallestH264 : kSmallestHevc};
    sizes.insert(sizes.end(), std::begin(kSizes), std::end(kSizes));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Size size = sizes[i];
        if (everyCombination) {
            for (const std::int64_t fps : kFrameRates) {
                for (const std::int64_t rate : kHostRates) add(size, fps, rate);
            }
            continue;
        }
        // Low rates give low levels at small sizes: every rate there, and at the largest.
        const bool small = size.width * size.height <= 1366 * 768;
        // Small goes by area: 1366 × 768 is 1,049,088 pixels and counts, 1920 × 1080 is 2,073,600
        // and does not.
        if (small || i + 1 == sizes.size()) {
            for (const std::int64_t rate : kHostRates) add(size, kFrameRates[1], rate);
        } else {
            add(size, kFrameRates[1], kHostRates[1]);
        }
        if (i == 0) add(size, kFrameRates[0], kHostRates[0]);
    }
    return settings;
}

std::vector<EncodedFrame> framesWritten(const EncoderSettings& settings) {
    std::vector<EncodedFrame> frames;
    // Indexes count from 0, so three frames (5 to 7) follow the keyframe request before the rate
    // changes, and two (8 and 9) come after.
    for (const ClipFrame& frame : clipWithRequests(settings, 10, 5, 8)) frames.push_back(frame.encoded);
    return frames;
}

std::vector<SharedBytes> parameterSetsWritten(const EncoderSettings& settings) {
    std::vector<SharedBytes> sets;
    for (const ClipFrame& frame : clipWithRequests(settings, 6, 2, 4)) {
        // A set written again is listed again, and a frame without sets adds nothing.
        sets.insert(sets.end(), frame.encoded.parameterSets.begin(), frame.encoded.parameterSets.end());
    }
    return sets;
}

}  // namespace ov::kit::testing
