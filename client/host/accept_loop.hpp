#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "client/host/shared.hpp"

namespace ov::client {

// What the host grants a peer before its viewer is admitted.
struct PeerLimits {
    // A direct connection whose viewer has not been admitted by then is
    // closed; a relay stream is given up the same time after it was opened.
    std::chrono::milliseconds hello_limit = default_hello_limit;
    // Connections waiting to be admitted, at most, and from one address. A
    // newcomer beyond either takes the place of the longest waiting
    // connection (from its address, or of all), which is closed.
    std::size_t max_waiting = 32;
    std::size_t max_waiting_per_address = 4;
};

// Takes every connection that peers open on the run's endpoint, each on a
// task of its own that runs the viewer session on the connection's first
// stream, until the endpoint is closed. A connection that fails, or whose
// viewer is not admitted, is logged at debug level and closed.
void spawn_peer_accept_loop(std::shared_ptr<Shared> shared, PeerLimits limits);

}  // namespace ov::client
