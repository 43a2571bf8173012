#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/byte_buffer.hpp"
#include "bridge/ov_client.h"

// The application's callback tables and what every engine-side proxy does
// around one entry call: the status rules and the failure path. A callback
// that fails is a programming error of the application: the engine logs it
// and stops, since no engine task may end silently.
namespace ov::bridge {

// The registered table of one interface; a proxy that finds none stops the process.
template <class Table>
const Table& registered_table(std::string_view method);
template <>
const HostDelegateVTable& registered_table<HostDelegateVTable>(std::string_view method);
template <>
const ViewerDelegateVTable& registered_table<ViewerDelegateVTable>(std::string_view method);

[[noreturn]] void callback_failed(std::string_view method, std::string_view reason);

// Checks the status an entry left: 0 goes on, anything else stops the process.
void check_callback_status(std::string_view method, CallStatus& status);

// A Bool the application returned: 0 or 1, anything else stops the process.
bool returned_bool(std::string_view method, std::int8_t byte);

// A Bool in its crossing form.
inline std::int8_t bool_byte(bool value) {
    return value ? 1 : 0;
}

// A fresh status for one entry call.
inline CallStatus fresh_status() {
    return CallStatus{0, ByteBuffer{0, 0, nullptr}};
}

// Calls a method entry whose return slot is the scratch byte, with `args`
// already in their crossing forms.
template <class Table, class Entry, class... Args>
void notify(std::string_view method, Entry Table::*slot, std::uint64_t handle, Args... args) {
    const Entry entry = registered_table<Table>(method).*slot;
    CallStatus status = fresh_status();
    std::int8_t scratch = 0;
    entry(handle, args..., &scratch, &status);
    check_callback_status(method, status);
}

// Calls the free entry of a handle's table.
template <class Table>
void free_callback_handle(std::uint64_t handle) {
    registered_table<Table>("free").free(handle);
}

}  // namespace ov::bridge
