/*
 * Decodes frames one call at a time, keeping the pictures the decoder hands to its callback and
 * turning a codec error into a return value.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/codec/video_decoder.hpp"

namespace ov::kit::testing {

// A decoder whose pictures are kept.
struct DecoderRecorder {
    explicit DecoderRecorder(std::uint64_t pictureMemory = VideoDecoder::kPictureMemory,
                             VideoDecoder::Clock clock = std::chrono::steady_clock::now)
        : decoder(pictureMemory, std::move(clock)) {
        // The callback holds this, so the recorder must stay at the address where it was built.
        decoder.setOnFrame([this](const DecodedFrame& frame) { frames.push_back(frame); });
    }

    // The kind of error decode() threw, or nothing.
    std::optional<VideoCodecError::Kind> decode(const EncodedFrame& frame) {
        try {
            decoder.decode(frame);
            return std::nullopt;
        } catch (const VideoCodecError& error) {
            // Other exception types pass through to the caller.
            return error.kind();
        }
    }

    VideoDecoder decoder;
    std::vector<DecodedFrame> frames;
};

}  // namespace ov::kit::testing
