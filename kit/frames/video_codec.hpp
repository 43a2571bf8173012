#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ov::kit {

// The two video codecs the kit encodes and decodes.
enum class VideoCodec { hevc, h264 };

inline constexpr std::array<VideoCodec, 2> kAllVideoCodecs{VideoCodec::hevc, VideoCodec::h264};

// "hevc" or "h264": the codec's stored and transmitted name.
std::string_view rawValue(VideoCodec codec);

// The codec named exactly (case-sensitively) by `raw`, or nothing.
std::optional<VideoCodec> videoCodecFromRawValue(std::string_view raw);

// The name shown to users: "HEVC (H.265)" or "H.264".
std::string_view displayName(VideoCodec codec);

}  // namespace ov::kit
