#include "client/net/peer_presence.hpp"

namespace ov::client {
namespace {

// Notes `now` in `at` when `counter` has moved from `seen`.
void note(std::uint64_t counter, std::uint64_t& seen, PeerPresence::Clock::time_point& at,
          PeerPresence::Clock::time_point now) {
    if (counter == seen) return;
    seen = counter;
    at = now;
}

}  // namespace

PeerPresence::Signs PeerPresence::look(Clock::time_point now) {
    if (incoming_) note(incoming_->arrived.load(), arrived_, arrived_at_, now);
    if (outgoing_) note(outgoing_->acked.load(), acked_, acked_at_, now);
    return {arrived_at_, acked_at_};
}

}  // namespace ov::client
