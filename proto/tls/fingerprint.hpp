#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "proto/base/result.hpp"

namespace ov::proto {

// SHA-256 of a certificate's DER: the value every connection is pinned by.
using Fingerprint = std::array<std::uint8_t, 32>;

// SHA-256 of the given certificate DER.
Fingerprint fingerprint(std::span<const std::uint8_t> cert_der);

// Reads a fingerprint written as hex text. Only the ASCII hex digits count:
// separators, other letters and non-ASCII characters are dropped.
Result<Fingerprint> parse_fingerprint(std::string_view text);

// Lower-case hex, no separators.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace ov::proto
