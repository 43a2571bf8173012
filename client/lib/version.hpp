#pragma once

#include <cstdint>
#include <string>

namespace ov::client {

// The signalling protocol this engine speaks, announced in `Register`,
// `Connect` and `WakeRequest`.
inline constexpr std::uint16_t protocol_version = 4;

// The engine's version text with that protocol: "0.1.0 (protocolo 4)".
std::string core_version();

}  // namespace ov::client
