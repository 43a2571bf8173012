// Calls into a ViewerDelegate implemented inside the engine. Every method
// consumes the handle it is given.
#include "bridge/callback_tables.hpp"
#include "bridge/delegate_exports.hpp"
#include "bridge/export_frame.hpp"

namespace ov::bridge {

// Works like host_delegate_handle, but with a ViewerDelegateCell behind the pointer. The two
// handle kinds are not interchangeable: the cast hides the cell type, and only the distinct opaque
// pointer types keep a caller from mixing them up.
OvClientViewerDelegate* viewer_delegate_handle(std::shared_ptr<client::ViewerDelegate> delegate) {
    return reinterpret_cast<OvClientViewerDelegate*>(new ViewerDelegateCell{std::move(delegate)});
}

namespace {

// Ends the life of the handle and leaves the caller with a shared_ptr. Calling it twice with one
// handle is not allowed; a second use needs a clone made beforehand.
std::shared_ptr<client::ViewerDelegate> take(OvClientViewerDelegate* handle) {
    return take_cell(reinterpret_cast<ViewerDelegateCell*>(handle));
}

using OptionalText = std::optional<std::string>;

}  // namespace
}  // namespace ov::bridge

using namespace ov::bridge;

extern "C" {

// Makes a second cell around a copy of the shared_ptr and leaves the first one alone. The count of
// cells and the count of delegate references rise together, so freeing one handle does not affect
// the other.
OvClientViewerDelegate* ov_client_fn_clone_viewerdelegate(OvClientViewerDelegate* delegate,
                                                          CallStatus* status) {
    return call(status, [&] {
        // Guards the direct read of the cell below, which does not pass through take().
        require_handle(delegate);
        return viewer_delegate_handle(reinterpret_cast<ViewerDelegateCell*>(delegate)->object);
    });
}

void ov_client_fn_free_viewerdelegate(OvClientViewerDelegate* delegate, CallStatus* status) {
    // Ignoring the result is deliberate in effect: the shared_ptr dies with the statement, and
    // with it this handle's hold on the delegate.
    call(status, [&] { take(delegate); });
}

void ov_client_fn_method_viewerdelegate_on_status(OvClientViewerDelegate* delegate, ByteBuffer status_text,
                                                  CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer text_bytes(status_text);
        // The arrow operand comes first in evaluation order, so the handle is taken before the
        // text is converted, and the temporary then holds the delegate until on_status returns.
        take(delegate)->on_status(text_arg(text_bytes));
    });
}

void ov_client_fn_method_viewerdelegate_on_connected(OvClientViewerDelegate* delegate, int8_t direct,
                                                     ByteBuffer security_code, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer code_bytes(security_code);
        auto object = take(delegate);
        // The flag is settled before the security code is converted. If either step throws,
        // on_connected is not called, although the handle has been taken.
        const bool is_direct = lift_bool("direct", direct);
        object->on_connected(is_direct, text_arg(code_bytes));
    });
}

void ov_client_fn_method_viewerdelegate_on_frame(OvClientViewerDelegate* delegate, ByteBuffer frame,
                                                 CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer frame_bytes(frame);
        auto object = take(delegate);
        // The decoded frame goes straight in as the by-value argument, with no named copy in
        // between. Frames can be large, so keep it that way.
        object->on_frame(lift_arg<ov::proto::VideoFrame>("frame", frame_bytes));
    });
}

void ov_client_fn_method_viewerdelegate_on_rtt(OvClientViewerDelegate* delegate, double milliseconds,
                                               CallStatus* status) {
    // A plain double needs no lifting, so it is passed on untouched, including values such as NaN
    // or a negative number.
    call(status, [&] { take(delegate)->on_rtt(milliseconds); });
}

void ov_client_fn_method_viewerdelegate_on_closed(OvClientViewerDelegate* delegate, ByteBuffer reason,
                                                  CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer reason_bytes(reason);
        take(delegate)->on_closed(text_arg(reason_bytes));
    });
}

void ov_client_fn_method_viewerdelegate_on_displays(OvClientViewerDelegate* delegate, ByteBuffer displays,
                                                    uint32_t current, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer display_bytes(displays);
        auto object = take(delegate);
        // current is not compared with the decoded list, so the delegate may see a current display
        // that the list does not contain, for instance when the list is empty.
        object->on_displays(lift_arg<std::vector<ov::proto::DisplayInfo>>("displays", display_bytes),
                            current);
    });
}

void ov_client_fn_method_viewerdelegate_on_control_allowed(OvClientViewerDelegate* delegate, int8_t allowed,
                                                           CallStatus* status) {
    call(status, [&] {
        auto object = take(delegate);
        // The byte is checked by lift_bool and not simply compared with zero, so how odd values
        // are treated is decided in one place for all flags.
        object->on_control_allowed(lift_bool("allowed", allowed));
    });
}

void ov_client_fn_method_viewerdelegate_on_clipboard(OvClientViewerDelegate* delegate, ByteBuffer text,
                                                     CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer text_bytes(text);
        take(delegate)->on_clipboard(text_arg(text_bytes));
    });
}

void ov_client_fn_method_viewerdelegate_on_files_progress(OvClientViewerDelegate* delegate, ByteBuffer name,
                                                          uint32_t index, uint32_t count, uint64_t sent,
                                                          uint64_t total, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer name_bytes(name);
        // Only the name needs converting. The counters follow in the order index, count, sent,
        // total; the neighbours share a type, so the compiler would not notice two of them
        // swapped.
        take(delegate)->on_files_progress(text_arg(name_bytes), index, count, sent, total);
    });
}

void ov_client_fn_method_viewerdelegate_on_files_finished(OvClientViewerDelegate* delegate, uint32_t sent,
                                                          uint32_t count, ByteBuffer error,
                                                          CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer error_bytes(error);
        auto object = take(delegate);
        // OptionalText keeps a missing error apart from an error with empty text, so a consumer
        // should test for presence and not for length.
        object->on_files_finished(sent, count, lift_arg<OptionalText>("error", error_bytes));
    });
}

void ov_client_fn_method_viewerdelegate_on_dir_listing(OvClientViewerDelegate* delegate, uint32_t req,
                                                       ByteBuffer path, ByteBuffer entries, ByteBuffer error,
                                                       CallStatus* status) {
    call(status, [&] {
        // All three buffers are wrapped together before the first conversion, so a failure in the
        // entries still leaves path and error owned.
        const OwnedBuffer path_bytes(path), entry_bytes(entries), error_bytes(error);
        auto object = take(delegate);
        // Entries are converted first, then the error, then the path inside the call. The delegate
        // gets either the complete listing or no call at all.
        auto entry_list = lift_arg<std::vector<ov::proto::RemoteEntry>>("entries", entry_bytes);
        auto error_text = lift_arg<OptionalText>("error", error_bytes);
        // req is passed on exactly as received, so the delegate can use it to tell listings apart.
        object->on_dir_listing(req, text_arg(path_bytes), entry_list, error_text);
    });
}

void ov_client_fn_method_viewerdelegate_on_download_progress(OvClientViewerDelegate* delegate,
                                                             ByteBuffer name, uint32_t index, uint32_t count,
                                                             uint64_t received, uint64_t total,
                                                             CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer name_bytes(name);
        // Same shape as the upload progress call, with received bytes in the place of sent ones.
        take(delegate)->on_download_progress(text_arg(name_bytes), index, count, received, total);
    });
}

void ov_client_fn_method_viewerdelegate_on_download_finished(OvClientViewerDelegate* delegate,
                                                             uint32_t received, uint32_t count,
                                                             ByteBuffer folder, ByteBuffer error,
                                                             CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer folder_bytes(folder), error_bytes(error);
        auto object = take(delegate);
        // The error is lifted ahead of the folder text, which is converted within the call. Both
        // are delivered together, so a folder can arrive alongside an error.
        auto error_text = lift_arg<OptionalText>("error", error_bytes);
        object->on_download_finished(received, count, text_arg(folder_bytes), error_text);
    });
}

void ov_client_fn_method_viewerdelegate_on_audio(OvClientViewerDelegate* delegate, int8_t on,
                                                 ByteBuffer error, CallStatus* status) {
    call(status, [&] {
        const OwnedBuffer error_bytes(error);
        auto object = take(delegate);
        // The flag and the error are independent inputs: the pair is handed over as it came, with
        // no check that an error goes only with audio being off.
        const bool is_on = lift_bool("on", on);
        auto error_text = lift_arg<OptionalText>("error", error_bytes);
        object->on_audio(is_on, error_text);
    });
}
}
