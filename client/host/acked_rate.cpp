/*
 * Turns readings of a running byte total into an average rate, taken between the oldest and the
 * newest sample kept.
 */
#include "client/host/acked_rate.hpp"

namespace ov::client {

void AckedRate::look(Clock::time_point now, std::uint64_t acked) {
    if (!samples_.empty() && now - samples_.back().at < sample_gap) return;
    samples_.push_back({now, acked});
    // Keeps one sample from before the span, so the span is covered whole.
    while (samples_.size() > 2 && now - samples_[1].at >= span) samples_.pop_front();
}

std::optional<std::uint64_t> AckedRate::bytes_per_second() const {
    if (samples_.size() < 2) return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const auto covered = std::chrono::duration_cast<std::chrono::milliseconds>(last.at - first.at);
    if (covered < span / 2) return std::nullopt;
    // For example, 600000 bytes over 1200 ms give 500000. The half-span check keeps the divisor at
    // 500 or more, never zero.
    return (last.acked - first.acked) * 1000 / static_cast<std::uint64_t>(covered.count());
}

}  // namespace ov::client
