/*
 * Filters the addresses in one pass, keeping first occurrences in order; the linear search for
 * duplicates stays short because the result is capped at 64 entries.
 */
#include "client/wake/wake_targets.hpp"

#include <algorithm>

namespace ov::client {

std::vector<MacAddress> wake_targets(std::span<const MacAddress> requested) {
    std::vector<MacAddress> targets;
    for (const MacAddress& mac : requested) {
        if (targets.size() == max_wake_targets) break;
        if (!is_hardware_address(mac) || is_group_address(mac)) continue;
        if (std::find(targets.begin(), targets.end(), mac) != targets.end()) continue;
        targets.push_back(mac);
    }
    return targets;
}

}  // namespace ov::client
