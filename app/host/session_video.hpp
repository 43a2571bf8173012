#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bindings/records.hpp"
#include "kit/capture/capture_records.hpp"
#include "kit/frames/video_codec.hpp"

namespace ov::app {

// The video a sharing session sends, as the host service chooses it.

// Frames a second captured from the shared display.
inline constexpr std::int64_t sessionCaptureFps = 60;

// Capture of `displayID` (none: the main display) at the session's rate,
// native pixels, with the pointer drawn in and the host's own windows left out.
kit::CaptureSettings sessionCapture(std::optional<std::uint32_t> displayID);

// The codec for a viewer that decodes `offered`. HEVC saves bits where the
// encoder is hardware; a software HEVC encoder costs about three times the
// CPU of H.264 per frame, so a software host takes H.264 whenever the viewer
// offers it. A list without either codec gives H.264.
kit::VideoCodec sessionCodec(const std::vector<bindings::VideoCodec>& offered, bool hardwareEncoder);

}  // namespace ov::app
