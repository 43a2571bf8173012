#pragma once

#include <cstdint>
#include <variant>

#include "kit/capture/capture_records.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::kit {

// The synthetic test picture at this size and frame rate.
struct SyntheticSettings {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::int64_t fps = 30;

    bool operator==(const SyntheticSettings&) const = default;
};

// Where the host's frames come from: a display (screen capture) or the synthetic picture.
using FrameSource = std::variant<CaptureSettings, SyntheticSettings>;

struct PipelineSettings {
    FrameSource source;
    VideoCodec codec = VideoCodec::hevc;
    std::int64_t bitrate = 0;  // bits per second

    bool operator==(const PipelineSettings&) const = default;
};

}  // namespace ov::kit
