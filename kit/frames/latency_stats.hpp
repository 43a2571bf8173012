#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "kit/frames/frame_records.hpp"

namespace ov::kit {

// Average, median, 95th percentile and maximum of a list of durations, in milliseconds.
struct LatencySummary {
    double avg = 0;
    double p50 = 0;
    double p95 = 0;
    double max = 0;

    // All zero for no values. Percentiles take the nearest rank with halves
    // rounded up: index min(n - 1, floor((n - 1) * p + 0.5)) of the sorted values.
    static LatencySummary of(std::span<const double> values);
    static constexpr LatencySummary zero() { return {}; }

    bool operator==(const LatencySummary&) const = default;
};

// One second of a frame path, with latency summaries over its newest frames.
struct StatsSnapshot {
    double fps = 0;         // frames recorded within the last second
    double mbps = 0;        // megabits of those frames
    double avgFrameKB = 0;  // their average size in KiB
    std::int64_t keyframes = 0;
    std::int64_t dropped = 0;  // frames dropped within the last second
    LatencySummary capture;    // capture to arrival at the encoder
    LatencySummary encode;     // arrival to encoded
    LatencySummary decode;     // encoded to decoded
    LatencySummary total;      // capture to the last stage
    std::int64_t width = 0;    // size of the most recently recorded frame
    std::int64_t height = 0;

    static constexpr StatsSnapshot empty() { return {}; }

    bool operator==(const StatsSnapshot&) const = default;
};

// Collects one sample per frame that completes a frame path and condenses
// them into snapshots. Safe to use from several threads at once.
class LatencyStats {
public:
    // How many of the newest samples the summaries cover.
    static constexpr std::size_t kLatencyWindow = 240;

    void record(const DecodedFrame& frame);
    // A frame that is encoded but not decoded on this side.
    void recordEncoded(const EncodedFrame& frame);
    void recordDrop();
    // Forgets samples and drops; keeps the last frame size.
    void reset();
    // The statistics as of host-clock time `now`; forgets drops older than a second.
    StatsSnapshot snapshot(std::uint64_t now);

private:
    struct Sample {
        std::uint64_t at;
        double capture;
        double encode;
        double decode;
        double total;
        std::size_t bytes;
        bool keyframe;
    };

    void append(const Sample& sample, std::int32_t width, std::int32_t height);

    std::mutex mutex_;
    std::vector<Sample> samples_;
    std::vector<std::uint64_t> dropTimes_;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};

}  // namespace ov::kit
