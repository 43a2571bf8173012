/*
 * Gives each codec its raw and display names, and finds a codec by comparing against those same
 * raw names, so the two directions cannot drift apart.
 */
#include "kit/frames/video_codec.hpp"

namespace ov::kit {

std::string_view rawValue(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::hevc:
            return "hevc";
        case VideoCodec::h264:
            return "h264";
    }
    // Reached only by a value that is not an enumerator.
    return {};
}

std::optional<VideoCodec> videoCodecFromRawValue(std::string_view raw) {
    for (const VideoCodec codec : kAllVideoCodecs) {
        if (rawValue(codec) == raw) return codec;
    }
    return std::nullopt;
}

std::string_view displayName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::hevc:
            return "HEVC (H.265)";
        case VideoCodec::h264:
            return "H.264";
    }
    return {};
}

}  // namespace ov::kit
