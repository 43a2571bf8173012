/*
 * Turns the status an engine call leaves behind into a plain return or a C++ exception, and ends
 * the program with a report when an operation meets an error it does not declare.
 */
#include "bindings/call_core.hpp"

#include <cstdint>

#include "bindings/engine_buffer.hpp"

namespace ov::bindings {
namespace {

constexpr std::string_view failureWithoutText = "The engine failed without saying why";

std::string engineMessage(const ByteBuffer& error) {
    // An empty buffer is released directly and gives the fixed text; otherwise the bytes are
    // copied into the result while `owned` still exists.
    if (error.len == 0) {
        deallocate(error);
        return std::string(failureWithoutText);
    }
    ReceivedBuffer owned{error};
    const auto bytes = owned.bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void checkCallStatus(CallStatus& status, ErrorHandler errorHandler) {
    switch (static_cast<std::uint8_t>(status.code)) {
        case OV_CLIENT_CALL_SUCCESS:
            return;
        case OV_CLIENT_CALL_ERROR:
            // The handler receives the error buffer and what it returns is thrown; with no
            // handler, the buffer is released here before throwing.
            if (errorHandler != nullptr) throw errorHandler(status.errorBuf);
            deallocate(status.errorBuf);
            throw BridgeInternalError(BridgeInternalError::Case::unexpectedCallError);
        case OV_CLIENT_CALL_UNEXPECTED:
            throw BridgeInternalError::engineFailure(engineMessage(status.errorBuf));
        case OV_CLIENT_CALL_CANCELLED:
            fatalError("Cancellation not supported yet");
        default:
            throw BridgeInternalError(BridgeInternalError::Case::unexpectedCallStatusCode);
    }
}

void stopOnUndeclaredError(std::string_view operation, const std::exception& error, CodeLocation where) {
    std::string report = std::string(operation) + " failed: ";
    // Bridge errors are reported by case name, as in "open failed: bufferOverflow"; an engine
    // failure adds its text, as in "open failed: engineFailure(message: disk full)".
    if (const auto* internal = dynamic_cast<const BridgeInternalError*>(&error)) {
        report += std::string(internal->caseName());
        if (internal->kind() == BridgeInternalError::Case::engineFailure) {
            report += "(message: " + internal->errorDescription() + ")";
        }
    } else {
        report += error.what();
    }
    fatalError(report, where);
}

}  // namespace ov::bindings
