#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/frames/pixel_buffer.hpp"
#include "kit/frames/shared_bytes.hpp"
#include "kit/frames/video_codec.hpp"

// The values that travel between the stages of the video path: capture,
// encoder, the bridge and the decoder. Every time stamp is in host-clock
// ticks (HostClock). Copying a record shares its pixels and bytes.
namespace ov::kit {

// One captured screen image.
struct CapturedFrame {
    PixelBuffer pixelBuffer;
    // When the image was shown on screen as the capture system reports it, else the arrival time.
    std::uint64_t displayTime = 0;
    // When the capture source handed the image to the kit.
    std::uint64_t arrivalTime = 0;
};

// One compressed frame (one access unit).
struct EncodedFrame {
    VideoCodec codec = VideoCodec::hevc;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The encoder's running frame number, from 1.
    std::uint64_t sequence = 0;
    bool isKeyframe = false;
    // Keyframes only: the raw parameter-set NAL units in order (HEVC: VPS, SPS, PPS; H.264: SPS, PPS).
    std::vector<SharedBytes> parameterSets;
    // The NAL units, each preceded by its length as 4 bytes big-endian; no start codes.
    SharedBytes data;
    std::uint64_t captureTime = 0;
    std::uint64_t arrivalTime = 0;
    std::uint64_t encodedTime = 0;

    // The bytes of `data` and of every parameter set: what the frame costs to send.
    std::size_t byteCount() const;
};

// One decoded image on its way to display.
struct DecodedFrame {
    PixelBuffer pixelBuffer;
    // The compressed frame it was decoded from, time stamps included.
    EncodedFrame source;
    std::uint64_t decodedTime = 0;
};

}  // namespace ov::kit
