#pragma once

namespace ov::app {

// The comparison code that demo sessions show, the same on the host and the
// viewer side: two groups of three digits.
inline constexpr const char* demoSecurityCode = "482 915";

}  // namespace ov::app
