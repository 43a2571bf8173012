#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "tests/client/viewer/recording_delegate.hpp"

namespace ov::testing {

// A viewer's recording delegate that also notes when each frame arrived.
class FrameArrivals : public client::RecordingDelegate {
public:
    using Clock = std::chrono::steady_clock;
    // Whether the frames themselves are recorded too, or only their times.
    enum class Frames { recorded, timed_only };

    explicit FrameArrivals(Frames frames = Frames::recorded) : frames_(frames) {}

    void on_frame(proto::VideoFrame frame) override {
        {
            std::lock_guard lock(mutex_);
            arrived_.emplace(frame.sequence, Clock::now());
        }
        if (frames_ == Frames::recorded) RecordingDelegate::on_frame(std::move(frame));
    }
    std::map<std::uint64_t, Clock::time_point> arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    const Frames frames_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Clock::time_point> arrived_;
};

// The bytes of the viewer's latest progress of `kind`; 0 before the first.
inline std::uint64_t latest_progress(const client::RecordingDelegate& viewer, const char* kind) {
    const auto progress = viewer.of_kind(kind);
    return progress.empty() ? 0 : progress.back().bytes;
}

// The bytes of the viewer's running download that have arrived.
inline std::uint64_t downloaded(const client::RecordingDelegate& viewer) {
    return latest_progress(viewer, "download_progress");
}

// The bytes of the viewer's running upload that the host has taken.
inline std::uint64_t uploaded(const client::RecordingDelegate& viewer) {
    return latest_progress(viewer, "files_progress");
}

}  // namespace ov::testing
