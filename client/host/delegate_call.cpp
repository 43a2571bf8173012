/*
 * Writes the callback's name and error to the log, then aborts, so call_delegate never returns
 * from its catch handlers.
 */
#include "client/host/delegate_call.hpp"

#include <cstdlib>
#include <string>

#include "proto/base/log.hpp"

namespace ov::client {

void delegate_call_failed(std::string_view callback, std::string_view error) {
    log::error("application callback failed",
               {{"callback", std::string(callback)}, {"error", std::string(error)}});
    std::abort();
}

}  // namespace ov::client
