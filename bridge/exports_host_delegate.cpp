// Calls into a HostDelegate implemented inside the engine. Every method
// consumes the handle it is given.
#include "bridge/callback_tables.hpp"
#include "bridge/delegate_exports.hpp"
#include "bridge/export_frame.hpp"

namespace ov::bridge {

// Each call allocates a fresh cell holding one shared_ptr, so a handle carries a reference of its
// own. The pointer is really a HostDelegateCell, and take() and the clone function must cast it
// back to exactly that type. Whoever receives it has to spend it once, through a method or the
// free function; until then the cell keeps the delegate alive.
OvClientHostDelegate* host_delegate_handle(std::shared_ptr<client::HostDelegate> delegate) {
    return reinterpret_cast<OvClientHostDelegate*>(new HostDelegateCell{std::move(delegate)});
}

namespace {

// The shared_ptr that comes back keeps the delegate alive for the rest of the caller's expression
// or scope, even if other handles to it are freed during the call. The handle itself must not be
// used again.
std::shared_ptr<client::HostDelegate> take(OvClientHostDelegate* handle) {
    return take_cell(reinterpret_cast<HostDelegateCell*>(handle));
}

}  // namespace
}  // namespace ov::bridge

using namespace ov::bridge;

extern "C" {

// Unlike the methods, this leaves the given handle valid: it copies the shared_ptr out of the cell
// and puts the copy into a second cell. One handle cloned once therefore gives two handles with
// different addresses that share one delegate, and each has to be spent separately.
OvClientHostDelegate* ov_client_fn_clone_hostdelegate(OvClientHostDelegate* delegate, CallStatus* status) {
    return call(status, [&] {
        // Has to run before the next statement, which dereferences the handle directly instead of
        // going through take().
        require_handle(delegate);
        return host_delegate_handle(reinterpret_cast<HostDelegateCell*>(delegate)->object);
    });
}

void ov_client_fn_free_hostdelegate(OvClientHostDelegate* delegate, CallStatus* status) {
    // The returned shared_ptr is dropped at the end of the statement. The delegate is destroyed
    // only if no other reference to it is left.
    call(status, [&] { take(delegate); });
}

void ov_client_fn_method_hostdelegate_on_registered(OvClientHostDelegate* delegate, ByteBuffer remote_id,
                                                    CallStatus* status) {
    call(status, [&] {
        // Built before take(), so the wrapper is already in place to clean up the buffer if a
        // later step throws.
        const OwnedBuffer remote_id_bytes(remote_id);
        // take() is evaluated before the argument, so it has already run if text_arg throws. The
        // temporary shared_ptr lives until the full expression ends, which covers the whole
        // callback.
        take(delegate)->on_registered(text_arg(remote_id_bytes));
    });
}

void ov_client_fn_method_hostdelegate_on_incoming(OvClientHostDelegate* delegate, ByteBuffer session_id,
                                                  ByteBuffer user_id, int8_t unattended, CallStatus* status) {
    call(status, [&] {
        // Both buffers get their wrapper before any conversion; wrapping one later would leave it
        // without an owner if an earlier step threw.
        const OwnedBuffer session_bytes(session_id), user_bytes(user_id);
        auto object = take(delegate);
        // Converted in a statement of its own, so a rejected flag stops the call before either
        // text is looked at. The two text_arg calls below share one argument list and have no
        // fixed order between them.
        const bool is_unattended = lift_bool("unattended", unattended);
        object->on_incoming(text_arg(session_bytes), text_arg(user_bytes), is_unattended);
    });
}

void ov_client_fn_method_hostdelegate_on_viewer_connected(OvClientHostDelegate* delegate,
                                                          ByteBuffer session_id, int8_t direct,
                                                          ByteBuffer security_code, ByteBuffer codecs,
                                                          CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer session_bytes(session_id), code_bytes(security_code), codec_bytes(codecs);
        auto object = take(delegate);
        const bool is_direct = lift_bool("direct", direct);
        // The conversions run as flag, then codec list, then the two texts inside the call. The
        // delegate hears of the viewer only when all four have succeeded.
        auto codec_list = lift_arg<std::vector<ov::proto::VideoCodec>>("codecs", codec_bytes);
        object->on_viewer_connected(text_arg(session_bytes), is_direct, text_arg(code_bytes), codec_list);
    });
}

void ov_client_fn_method_hostdelegate_on_viewer_disconnected(OvClientHostDelegate* delegate,
                                                             ByteBuffer session_id, ByteBuffer reason,
                                                             CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer session_bytes(session_id), reason_bytes(reason);
        take(delegate)->on_viewer_disconnected(text_arg(session_bytes), text_arg(reason_bytes));
    });
}

void ov_client_fn_method_hostdelegate_on_keyframe_requested(OvClientHostDelegate* delegate,
                                                            CallStatus* status) {
    call(status, [&] { take(delegate)->on_keyframe_requested(); });
}

void ov_client_fn_method_hostdelegate_on_error(OvClientHostDelegate* delegate, ByteBuffer message,
                                               CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer message_bytes(message);
        take(delegate)->on_error(text_arg(message_bytes));
    });
}

void ov_client_fn_method_hostdelegate_on_disconnected(OvClientHostDelegate* delegate, ByteBuffer reason,
                                                      CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer reason_bytes(reason);
        take(delegate)->on_disconnected(text_arg(reason_bytes));
    });
}

void ov_client_fn_method_hostdelegate_on_input(OvClientHostDelegate* delegate, ByteBuffer event,
                                               CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer event_bytes(event);
        auto object = take(delegate);
        // The event is a structured value, so it is decoded with lift_arg and not text_arg; the
        // quoted name tells lift_arg which argument it is working on.
        object->on_input(lift_arg<ov::proto::InputEvent>("event", event_bytes));
    });
}

void ov_client_fn_method_hostdelegate_on_clipboard(OvClientHostDelegate* delegate, ByteBuffer text,
                                                   CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer text_bytes(text);
        take(delegate)->on_clipboard(text_arg(text_bytes));
    });
}

void ov_client_fn_method_hostdelegate_on_select_display(OvClientHostDelegate* delegate, uint32_t display_id,
                                                        CallStatus* status) {
    // The id is passed on as given, so the delegate has to cope with a display it does not know.
    call(status, [&] { take(delegate)->on_select_display(display_id); });
}

int8_t ov_client_fn_method_hostdelegate_can_change_resolution(OvClientHostDelegate* delegate,
                                                              CallStatus* status) {
    // The bool crosses the C interface as an int8_t; bool_byte is the outgoing counterpart of
    // lift_bool, which handles incoming flags.
    return call(status, [&] { return bool_byte(take(delegate)->can_change_resolution()); });
}

void ov_client_fn_method_hostdelegate_on_set_resolution(OvClientHostDelegate* delegate, uint32_t width,
                                                        uint32_t height, CallStatus* status) {
    call(status, [&] { take(delegate)->on_set_resolution(width, height); });
}

ByteBuffer ov_client_fn_method_hostdelegate_incoming_files_folder(OvClientHostDelegate* delegate,
                                                                  CallStatus* status) {
    // The answer is an optional text, so having no folder is an ordinary result that lower encodes
    // into the buffer, not a failure. Lowering happens in the same expression, while the delegate
    // is still held.
    return call(status, [&] { return lower(take(delegate)->incoming_files_folder()); });
}

void ov_client_fn_method_hostdelegate_on_files_received(OvClientHostDelegate* delegate, ByteBuffer folder,
                                                        ByteBuffer names, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer folder_bytes(folder), names_bytes(names);
        auto object = take(delegate);
        // The list is decoded as a whole before the callback, so the delegate never sees part of
        // it when decoding throws.
        auto name_list = lift_arg<std::vector<std::string>>("names", names_bytes);
        object->on_files_received(text_arg(folder_bytes), name_list);
    });
}

ByteBuffer ov_client_fn_method_hostdelegate_shared_files_root(OvClientHostDelegate* delegate,
                                                              CallStatus* status) {
    // As with the incoming folder, an absent root is encoded in the returned buffer.
    return call(status, [&] { return lower(take(delegate)->shared_files_root()); });
}

void ov_client_fn_method_hostdelegate_on_files_downloaded(OvClientHostDelegate* delegate, ByteBuffer names,
                                                          CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer names_bytes(names);
        auto object = take(delegate);
        object->on_files_downloaded(lift_arg<std::vector<std::string>>("names", names_bytes));
    });
}

int8_t ov_client_fn_method_hostdelegate_audio_allowed(OvClientHostDelegate* delegate, CallStatus* status) {
    return call(status, [&] { return bool_byte(take(delegate)->audio_allowed()); });
}

void ov_client_fn_method_hostdelegate_on_audio_sending(OvClientHostDelegate* delegate, int8_t sending,
                                                       CallStatus* status) {
    call(status, [&] {
        auto object = take(delegate);
        object->on_audio_sending(lift_bool("sending", sending));
    });
}
}
