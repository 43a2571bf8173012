/*
 * Fixes the capture settings of a session and picks its codec from what the viewer offers.
 */
#include "app/host/session_video.hpp"

#include <algorithm>

namespace ov::app {

kit::CaptureSettings sessionCapture(std::optional<std::uint32_t> displayID) {
    return kit::CaptureSettings{.displayID = displayID,
                                .fps = sessionCaptureFps,
                                .scale = 1.0,
                                .showsCursor = true,
                                .excludeOwnWindows = true};
}

kit::VideoCodec sessionCodec(const std::vector<bindings::VideoCodec>& offered, bool hardwareEncoder) {
    const auto offers = [&offered](bindings::VideoCodec codec) {
        return std::find(offered.begin(), offered.end(), codec) != offered.end();
    };
    const bool hevc = offers(bindings::VideoCodec::hevc);
    const bool h264 = offers(bindings::VideoCodec::h264);
    // An offer of both gives HEVC with a hardware encoder and H.264 without one. HEVC offered
    // alone is taken even when encoding runs in software.
    if (hevc && (hardwareEncoder || !h264)) return kit::VideoCodec::hevc;
    return kit::VideoCodec::h264;
}

}  // namespace ov::app
