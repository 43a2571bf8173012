#pragma once

namespace ov::app {

// The security code that demo mode shows on both sides of its sessions.
inline constexpr const char* demoSecurityCode = "482 913";

}  // namespace ov::app
