#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "client/lib/runtime.hpp"

namespace ov::client {

// Calling a blocking operation on one of the engine runtime's own threads is
// a programming error (it could wait for itself): it throws.
inline void refuse_blocking_on_runtime(std::string_view operation) {
    if (Runtime::on_runtime_thread()) {
        throw std::logic_error(std::string(operation) + " cannot block one of the engine runtime's threads");
    }
}

}  // namespace ov::client
