#include "bindings/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace ov::bindings {

void fatalError(std::string_view message, std::source_location where) {
    std::fprintf(stderr, "Fatal error: %.*s: file %s, line %u\n", static_cast<int>(message.size()),
                 message.data(), where.file_name(), static_cast<unsigned>(where.line()));
    std::fflush(stderr);
    std::abort();
}

}  // namespace ov::bindings
