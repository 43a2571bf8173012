/*
 * Adapts the size of a send window to how fast acknowledgements return. Each sent chunk is queued
 * with its end offset and time; an acknowledgement removes the chunks it covers, and the age of
 * the newest one drives adapt, which grows or halves the size. A new file resets offsets and queue
 * but keeps the size and the timing learnt so far.
 */
#include "client/files/window.hpp"

#include <algorithm>

#include "proto/framing/stream.hpp"

namespace ov::client::files {

void Window::sent(std::uint64_t end_offset, Clock::time_point at) {
    outstanding_.push_back({end_offset, at});
    sent_offset_ = end_offset;
}

bool Window::acked(std::uint64_t offset, Clock::time_point now,
                   std::optional<std::uint64_t> waiting_in_transport) {
    if (offset < acked_offset_ || offset > sent_offset_) return false;
    acked_offset_ = offset;
    if (outstanding_.empty() || outstanding_.front().end_offset > offset) return true;
    Clock::time_point newest_sent_at = outstanding_.front().sent_at;
    // With chunks ending at 100, 200 and 300, an acknowledgement of 250 removes two and times the
    // second.
    while (!outstanding_.empty() && outstanding_.front().end_offset <= offset) {
        newest_sent_at = outstanding_.front().sent_at;
        outstanding_.pop_front();
    }
    adapt(std::max(now - newest_sent_at, Clock::duration::zero()), now, waiting_in_transport);
    return true;
}

void Window::adapt(Clock::duration sample, Clock::time_point now,
                   std::optional<std::uint64_t> waiting_in_transport) {
    if (!min_rtt_ || sample < *min_rtt_) min_rtt_ = sample;
    // A nearly empty transport grows the window however late the sample is.
    if (waiting_in_transport && *waiting_in_transport <= transport_low_water) {
        late_since_.reset();
        grow();
        return;
    }
    if (sample > *min_rtt_ + halving_margin) {
        if (!late_since_) late_since_ = now;
        // One late sample does not cut: if samples stay at 400 ms, lateness must last 400 ms
        // first, and the next cut waits for more than another 400 ms.
        if (now - *late_since_ >= sample && (!last_cut_ || now - *last_cut_ > sample)) {
            size_ = std::max(size_ / 2, halving_floor);
            last_cut_ = now;
        }
        return;
    }
    late_since_.reset();
    if (sample <= *min_rtt_ + growth_margin) grow();
}

void Window::grow() {
    size_ = std::min(size_ + growth_step, max_size);
}

std::optional<std::uint64_t> waiting_in(const proto::SendProgress* transport) {
    if (!transport) return std::nullopt;
    // Both only grow, and `sent` never passes `written`: read in this order,
    // the difference cannot go below zero.
    const std::uint64_t sent = transport->sent.load();
    return transport->written.load() - sent;
}

void Window::start_file() {
    outstanding_.clear();
    sent_offset_ = 0;
    acked_offset_ = 0;
}

}  // namespace ov::client::files
