#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "client/wake/mac_address.hpp"

namespace ov::client {

// The most computers one wake request may target.
inline constexpr std::size_t max_wake_targets = 64;

// The computers a wake request really targets: its addresses in order, each
// once, without the all-zero address and group (broadcast, multicast)
// addresses, and no more than `max_wake_targets` of them.
std::vector<MacAddress> wake_targets(std::span<const MacAddress> requested);

}  // namespace ov::client
