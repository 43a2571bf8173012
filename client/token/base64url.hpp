#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/base/result.hpp"

namespace ov::client {

// Base64url without padding (RFC 4648 section 5), read strictly: only the
// symbols A-Z a-z 0-9 - _ are accepted (no "=", no white space), the unused
// low bits of the last symbol must be zero, and a single symbol left over
// after the last full group is refused. Each text thus has exactly one
// decoding and each byte string exactly one encoding.
Result<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

std::string base64url_encode(std::span<const std::uint8_t> bytes);

}  // namespace ov::client
