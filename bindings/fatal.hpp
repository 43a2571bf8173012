#pragma once

#include <source_location>
#include <string_view>

namespace ov::bindings {

// Stops the program with "Fatal error: <message>" and where it happened, on
// standard error. For faults that no caller can handle: a broken contract
// between the bindings and the engine.
[[noreturn]] void fatalError(std::string_view message,
                             std::source_location where = std::source_location::current());

}  // namespace ov::bindings
