#pragma once

#include <cstdint>

namespace ov::kit {

// The rates, in bits a second, a host of ours encodes at: the qualities its
// settings offer, from the lowest. The viewer's parameter set reader takes
// what our encoders write at each of them, at every size a host captures;
// a rate outside them could make sets the reader refuses (a level below
// its floor at a small size and a low rate).
inline constexpr std::int64_t kHostRates[] = {4'000'000, 12'000'000, 25'000'000};

// The host rate nearest to `bitsPerSecond`; the lower of two as near.
constexpr std::int64_t nearestHostRate(std::int64_t bitsPerSecond) {
    std::int64_t nearest = kHostRates[0];
    for (const std::int64_t rate : kHostRates) {
        // Compared as the rates' midpoint, which no stored value can overflow.
        if (bitsPerSecond > nearest + (rate - nearest) / 2) nearest = rate;
    }
    return nearest;
}

}  // namespace ov::kit
