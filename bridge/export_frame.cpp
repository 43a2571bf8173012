/*
 * Checks Bool bytes and fills in the caller's `CallStatus` when a call fails; with a null status
 * the report is dropped, and the caller sees just the zero result.
 */
#include "bridge/export_frame.hpp"

namespace ov::bridge {

bool lift_bool(std::string_view name, std::int8_t byte) {
    if (byte == 0) return false;
    if (byte == 1) return true;
    throw ArgumentError(name, "unexpected byte for Boolean");
}

void report_declared(CallStatus* status, const client::CoreError& error) {
    if (status == nullptr) return;
    status->code = OV_CLIENT_CALL_ERROR;
    status->errorBuf = lower(error);
}

void report_unexpected(CallStatus* status, std::string_view message) {
    if (status == nullptr) return;
    status->code = OV_CLIENT_CALL_UNEXPECTED;
    status->errorBuf = buffer_copy(message);
}

}  // namespace ov::bridge
