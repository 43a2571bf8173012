/*
 * Reports callback failures without an exception: into the call's status, or as a line on standard
 * output.
 */
#include "bindings/callback_entry.hpp"

#include <cstdio>

namespace ov::bindings::callbacks {

void reportFailure(CallStatus* status, std::string_view text) noexcept {
    status->code = OV_CLIENT_CALL_UNEXPECTED;
    // The engine buffer holds a copy, so `text` may point into the caught exception.
    status->errorBuf = bufferFromBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void reportMissingHandle(std::string_view interfaceName, std::uint64_t handle) noexcept {
    std::printf("OrvaneCore: %.*s handle %llu was missing in free\n", static_cast<int>(interfaceName.size()),
                interfaceName.data(), static_cast<unsigned long long>(handle));
    std::fflush(stdout);
}

}  // namespace ov::bindings::callbacks
