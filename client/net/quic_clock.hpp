#pragma once

#include <ngtcp2/ngtcp2.h>

#include <chrono>

namespace ov::client {

// The time QUIC state is kept in: the steady clock in nanoseconds.
inline ngtcp2_tstamp quic_now() {
    return static_cast<ngtcp2_tstamp>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace ov::client
