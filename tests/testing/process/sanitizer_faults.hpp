#pragma once

#include <string_view>
#include <vector>

namespace ov::testing {

// The faults this build's sanitizers report, for the tests of how those
// reports are gathered: under the address sanitizer a read of freed memory
// ("use-after-free"), memory lost ("leak") and, under the undefined-behaviour
// sanitizer beside it, a signed addition that overflows ("overflow"); under
// the thread sanitizer two threads writing one number with nothing ordering
// them ("race").
std::vector<std::string_view> sanitizerFaults();

// Makes the fault `name` (one of sanitizerFaults()), or, given "clean", the
// same work without fault. Returns a number the work made, for the caller to
// print, so that none of it is optimised away.
int makeSanitizerFault(std::string_view name);

}  // namespace ov::testing
