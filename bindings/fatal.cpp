/*
 * Writes the message and its source place to standard error, flushes, and aborts without
 * unwinding, so no destructors run.
 */
#include "bindings/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace ov::bindings {

void fatalError(std::string_view message, CodeLocation where) {
    std::fprintf(stderr, "Fatal error: %.*s: file %s, line %u\n", static_cast<int>(message.size()),
                 message.data(), where.file, where.line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ov::bindings
