#pragma once

#include <string>

namespace ov::app::testing {

// The private X server of the engine tests (":N"); empty in the others.
const std::string& testXDisplay();

}  // namespace ov::app::testing
