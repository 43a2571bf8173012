/*
 * Holds the callback tables the application registers and judges what each callback leaves behind.
 * A proxy finds its table through registered_table, makes the call, then checks the status;
 * failures end in callback_failed, which does not return. A table must therefore be registered
 * before the first callback.
 */
#include "bridge/callback_tables.hpp"

#include <atomic>
#include <string>

#include "client/host/delegate_call.hpp"

namespace ov::bridge {
namespace {

// Written once by the interface check before any engine object exists.
std::atomic<const HostDelegateVTable*> host_vtable{nullptr};
std::atomic<const ViewerDelegateVTable*> viewer_vtable{nullptr};

template <class Table>
const Table& registered(const std::atomic<const Table*>& slot, std::string_view method) {
    // Pairs with the release store at registration, so the table's contents are visible along with
    // its pointer.
    const Table* table = slot.load(std::memory_order_acquire);
    if (table == nullptr) callback_failed(method, "the foreign callback table pointer is not set");
    return *table;
}

}  // namespace

template <>
const HostDelegateVTable& registered_table<HostDelegateVTable>(std::string_view method) {
    return registered(host_vtable, method);
}
template <>
const ViewerDelegateVTable& registered_table<ViewerDelegateVTable>(std::string_view method) {
    return registered(viewer_vtable, method);
}

void callback_failed(std::string_view method, std::string_view reason) {
    client::delegate_call_failed(method, reason);
}

void check_callback_status(std::string_view method, CallStatus& status) {
    if (status.code == OV_CLIENT_CALL_SUCCESS) return;
    const OwnedBuffer error(status.errorBuf);
    if (status.code == OV_CLIENT_CALL_ERROR) {
        callback_failed(method, "Callback interface method returned unexpected error");
    }
    std::string reason;
    // Checked first because bytes() throws on a malformed buffer; the failure is then reported
    // with an empty reason.
    if (!buffer_fault(status.errorBuf)) {
        const auto bytes = error.bytes();
        reason.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    callback_failed(method, "Callback interface failure: " + reason);
}

bool returned_bool(std::string_view method, std::int8_t byte) {
    // Stricter than a zero test: 2 or -1 counts as a failure, not as true.
    if (byte == 0) return false;
    if (byte == 1) return true;
    callback_failed(method, "Callback interface failure: unexpected byte for Boolean");
}

}  // namespace ov::bridge

extern "C" {

// Keeps the pointer, not a copy, so the table must outlive every later callback.
void ov_client_fn_init_callback_vtable_hostdelegate(const HostDelegateVTable* vtable) {
    ov::bridge::host_vtable.store(vtable, std::memory_order_release);
}

void ov_client_fn_init_callback_vtable_viewerdelegate(const ViewerDelegateVTable* vtable) {
    ov::bridge::viewer_vtable.store(vtable, std::memory_order_release);
}
}
