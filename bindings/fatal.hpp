#pragma once

#include <string_view>

namespace ov::bindings {

// A place in the source. (The compilers' built-ins, since the clang tools here
// predate std::source_location.) As a default argument, `here()` is the caller.
struct CodeLocation {
    const char* file;
    unsigned line;

    static constexpr CodeLocation here(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// Stops the program with "Fatal error: <message>" and where it happened, on
// standard error. For faults that no caller can handle: a broken contract
// between the bindings and the engine.
[[noreturn]] void fatalError(std::string_view message, CodeLocation where = CodeLocation::here());

}  // namespace ov::bindings
