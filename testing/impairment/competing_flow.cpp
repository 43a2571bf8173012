#include "testing/impairment/competing_flow.hpp"

#include <algorithm>
#include <cmath>

namespace ov::testing {

namespace {

// CUBIC's constants (RFC 9438): the window's scale in packets per second
// cubed, and what a loss leaves of the window.
constexpr double cubic_c = 0.4;
constexpr double cubic_beta = 0.7;
// A window never grows by more than half a packet per acknowledgement.
constexpr double max_growth_per_ack = 0.5;
constexpr double min_window = 2;

}  // namespace

CompetingFlow::CompetingFlow(Clock::time_point start, Clock::duration path_delay, const Queue& queue) {
    send(start, path_delay, queue);
}

void CompetingFlow::run_until(Clock::time_point now, Clock::duration path_delay, const Queue& queue) {
    while (!in_flight_.empty() && in_flight_.front().known <= now) {
        const Packet packet = in_flight_.front();
        in_flight_.pop_front();
        if (packet.lost) {
            back_off(packet);
        } else {
            grow(packet.known);
        }
        send(packet.known, path_delay, queue);
    }
}

void CompetingFlow::send(Clock::time_point now, Clock::duration path_delay, const Queue& queue) {
    while (static_cast<double>(in_flight_.size()) + 1 <= window_) {
        const Queued queued = queue(now);
        // Acknowledgements come in the order sent, even after the path's delay shrinks.
        auto known = queued.leaves + path_delay;
        if (!in_flight_.empty()) known = std::max(known, in_flight_.back().known);
        in_flight_.push_back({now, known, !queued.fitted});
    }
}

void CompetingFlow::grow(Clock::time_point now) {
    if (window_ < slow_start_threshold_) {
        window_ += 1;
        return;
    }
    if (!curve_) {
        curve_ =
            Curve{now, std::cbrt(std::max(last_max_ - window_, 0.0) / cubic_c), std::max(last_max_, window_)};
    }
    const double elapsed = std::chrono::duration<double>(now - curve_->start).count();
    const double target = curve_->plateau + cubic_c * std::pow(elapsed - curve_->time_to_plateau, 3);
    // Towards the curve within a round trip; barely at all while above it.
    window_ += target > window_ ? std::min((target - window_) / window_, max_growth_per_ack) : 0.01 / window_;
}

void CompetingFlow::back_off(const Packet& lost) {
    // One loss event a round trip: packets sent before the last backing off
    // were lost to the same overflow.
    if (backed_off_at_ && lost.sent < *backed_off_at_) return;
    backed_off_at_ = lost.known;
    // A window that did not reach its last maximum again gives way sooner.
    last_max_ = window_ < last_max_ ? window_ * (1 + cubic_beta) / 2 : window_;
    window_ = std::max(window_ * cubic_beta, min_window);
    slow_start_threshold_ = window_;
    curve_.reset();
}

}  // namespace ov::testing
