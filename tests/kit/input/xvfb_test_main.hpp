#pragma once

#include <string>

namespace ov::kit::testing {

// ":N" of the test process's X server, which the Qt application also uses.
const std::string& xDisplayName();

}  // namespace ov::kit::testing
