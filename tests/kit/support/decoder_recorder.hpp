#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/codec/video_decoder.hpp"

namespace ov::kit::testing {

// A decoder whose pictures are kept.
struct DecoderRecorder {
    explicit DecoderRecorder(std::uint64_t pictureMemory = VideoDecoder::kPictureMemory)
        : decoder(pictureMemory) {
        decoder.setOnFrame([this](const DecodedFrame& frame) { frames.push_back(frame); });
    }

    // The kind of error decode() threw, or nothing.
    std::optional<VideoCodecError::Kind> decode(const EncodedFrame& frame) {
        try {
            decoder.decode(frame);
            return std::nullopt;
        } catch (const VideoCodecError& error) {
            return error.kind();
        }
    }

    VideoDecoder decoder;
    std::vector<DecodedFrame> frames;
};

}  // namespace ov::kit::testing
