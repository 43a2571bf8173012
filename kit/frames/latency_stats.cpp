/*
 * Turns frame time stamps into stage durations, keeps them in a bounded list and condenses them on
 * request. Both ways of recording a frame work out a sample first and then store it through one
 * shared step, so the lock is not held during that arithmetic. A snapshot reads the list twice: by
 * age for the rates, by count for the latency summaries. Drops are kept apart as bare times and
 * pruned by age.
 */
#include "kit/frames/latency_stats.hpp"

#include <algorithm>
#include <cmath>

#include "kit/frames/host_clock.hpp"

namespace ov::kit {

namespace {

constexpr double kRecentMs = 1000.0;

// Needs n of at least 1, because n - 1 would wrap at 0. For n = 240 and p = 0.95 it gives
// floor(227.05 + 0.5) = 227.
std::size_t rankIndex(std::size_t n, double p) {
    const auto rank = static_cast<std::size_t>(std::floor(static_cast<double>(n - 1) * p + 0.5));
    return std::min(n - 1, rank);
}

}  // namespace

LatencySummary LatencySummary::of(std::span<const double> values) {
    if (values.empty()) return {};
    double sum = 0;
    for (const double v : values) sum += v;
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return {sum / static_cast<double>(n), sorted[rankIndex(n, 0.5)], sorted[rankIndex(n, 0.95)],
            sorted[n - 1]};
}

void LatencyStats::record(const DecodedFrame& frame) {
    const EncodedFrame& source = frame.source;
    append({frame.decodedTime, HostClock::milliseconds(source.captureTime, source.arrivalTime),
            HostClock::milliseconds(source.arrivalTime, source.encodedTime),
            HostClock::milliseconds(source.encodedTime, frame.decodedTime),
            HostClock::milliseconds(source.captureTime, frame.decodedTime), source.byteCount(),
            source.isKeyframe},
           source.width, source.height);
}

void LatencyStats::recordEncoded(const EncodedFrame& frame) {
    // With no decode stage, decode is 0 and the total ends at encoding, which also dates the
    // sample.
    append(
        {frame.encodedTime, HostClock::milliseconds(frame.captureTime, frame.arrivalTime),
         HostClock::milliseconds(frame.arrivalTime, frame.encodedTime), 0.0,
         HostClock::milliseconds(frame.captureTime, frame.encodedTime), frame.byteCount(), frame.isKeyframe},
        frame.width, frame.height);
}

void LatencyStats::append(const Sample& sample, std::int32_t width, std::int32_t height) {
    std::lock_guard lock(mutex_);
    samples_.push_back(sample);
    width_ = width;
    height_ = height;
    // Cutting back to 240 only once the list passes 480 spares moving the samples on each append.
    if (samples_.size() > 2 * kLatencyWindow) {
        samples_.erase(samples_.begin(), samples_.end() - static_cast<std::ptrdiff_t>(kLatencyWindow));
    }
}

void LatencyStats::recordDrop() {
    // Read before the lock, so threads may add times slightly out of order; the pruning tests
    // every entry and needs no order.
    const std::uint64_t now = HostClock::now();
    std::lock_guard lock(mutex_);
    // Nobody may take snapshots for a long while (the host's pipeline never
    // does), so drops too old to be counted are forgotten here as well.
    std::erase_if(dropTimes_,
                  [now](std::uint64_t at) { return HostClock::milliseconds(at, now) > kRecentMs; });
    dropTimes_.push_back(now);
}

void LatencyStats::reset() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    dropTimes_.clear();
}

StatsSnapshot LatencyStats::snapshot(std::uint64_t now) {
    std::lock_guard lock(mutex_);
    StatsSnapshot s;

    std::uint64_t bytes = 0;
    std::int64_t recent = 0;
    for (const Sample& sample : samples_) {
        // A sample stamped later than `now` has age 0 and so counts as recent.
        if (HostClock::milliseconds(sample.at, now) > kRecentMs) continue;
        ++recent;
        bytes += sample.bytes;
        if (sample.keyframe) ++s.keyframes;
    }
    std::erase_if(dropTimes_,
                  [now](std::uint64_t at) { return HostClock::milliseconds(at, now) > kRecentMs; });
    s.dropped = static_cast<std::int64_t>(dropTimes_.size());
    // The window is one second, so counts are already rates: 60 frames of 25,000 bytes give 60 fps
    // and 12 Mbps.
    s.fps = static_cast<double>(recent);
    s.mbps = static_cast<double>(bytes) * 8.0 / 1'000'000.0;
    s.avgFrameKB = recent == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(recent) / 1024.0;

    // Goes by count, not age, so the summaries still describe the last frames after a stall has
    // brought fps to 0.
    const std::size_t count = std::min(samples_.size(), kLatencyWindow);
    const auto window = std::span(samples_).last(count);
    std::vector<double> values(count);
    const auto summarise = [&](double Sample::*field) {
        std::transform(window.begin(), window.end(), values.begin(),
                       [field](const Sample& x) { return x.*field; });
        return LatencySummary::of(values);
    };
    s.capture = summarise(&Sample::capture);
    s.encode = summarise(&Sample::encode);
    s.decode = summarise(&Sample::decode);
    s.total = summarise(&Sample::total);
    s.width = width_;
    s.height = height_;
    return s;
}

}  // namespace ov::kit
