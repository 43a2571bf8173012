/*
 * Forwards the engine's host events and questions to callbacks that the application has registered
 * in a table. The overrides turn their arguments into the C forms and pass them, with the callback
 * handle, to notify when nothing is expected back. Questions go through two local helpers that
 * call the table entry with an answer slot and a status, check the status and only then convert
 * the answer. The handle is the only state, fixed at construction and freed by the destructor, so
 * the table must be registered before the first call.
 */
#include "bridge/foreign_host_delegate.hpp"

#include "bridge/callback_tables.hpp"
#include "bridge/codec/convert.hpp"
#include "bridge/export_frame.hpp"

namespace ov::bridge {
namespace {

using Table = HostDelegateVTable;

// Asks a yes or no question through a table entry. Entry is deduced from the member pointer, so
// the entry's signature is checked at compile time against the call below.
template <class Entry>
bool ask_bool(std::string_view method, Entry Table::*slot, std::uint64_t handle) {
    // The table is looked up on each call, and the method name goes along for use if the lookup
    // fails.
    const Entry entry = registered_table<Table>(method).*slot;
    CallStatus status = fresh_status();
    // Starts at 0 so that a callback which writes no answer does not leave an indeterminate value
    // to be read.
    std::int8_t answer = 0;
    entry(handle, &answer, &status);
    // Must precede the reading of the answer, which means nothing if the callback reported a
    // failure.
    check_callback_status(method, status);
    return returned_bool(method, answer);
}

// Same sequence as ask_bool, but the answer is an encoded buffer that has to be owned and decoded.
template <class Entry>
std::optional<std::string> ask_optional_text(std::string_view method, Entry Table::*slot,
                                             std::uint64_t handle) {
    const Entry entry = registered_table<Table>(method).*slot;
    CallStatus status = fresh_status();
    // Zero sizes and a null pointer give a defined starting value should the callback write
    // nothing.
    ByteBuffer answer{0, 0, nullptr};
    entry(handle, &answer, &status);
    check_callback_status(method, status);
    // Owned before decoding starts, so the buffer is cleaned up both on the normal return and when
    // lift_bytes throws.
    const OwnedBuffer owned(answer);
    try {
        return lift_bytes<std::optional<std::string>>(owned.bytes());
    } catch (const std::exception& failure) {
        // A bad answer is reported as a failure of the callback, under the method's name. A
        // decoder message of "short read" becomes "Callback interface failure: short read".
        callback_failed(method, std::string("Callback interface failure: ") + failure.what());
    }
}

}  // namespace

ForeignHostDelegate::~ForeignHostDelegate() {
    // The handle is dead after this. Copying is deleted in the class, so no second proxy copied
    // from this one can free it again.
    free_callback_handle<Table>(handle_);
}

void ForeignHostDelegate::on_registered(const std::string& remote_id) {
    notify("on_registered", &Table::on_registered, handle_, lower_text(remote_id));
}

void ForeignHostDelegate::on_incoming(const std::string& session_id, const std::string& user_id,
                                      bool unattended) {
    // The arguments after the handle must keep the order of the table entry: two texts side by
    // side would still compile if swapped.
    notify("on_incoming", &Table::on_incoming, handle_, lower_text(session_id), lower_text(user_id),
           bool_byte(unattended));
}

void ForeignHostDelegate::on_viewer_connected(const std::string& session_id, bool direct,
                                              const std::string& security_code,
                                              const std::vector<proto::VideoCodec>& codecs) {
    // Plain strings go through lower_text and the list through lower, matching text_arg and
    // lift_arg on the receiving side of the exports.
    notify("on_viewer_connected", &Table::on_viewer_connected, handle_, lower_text(session_id),
           bool_byte(direct), lower_text(security_code), lower(codecs));
}

void ForeignHostDelegate::on_viewer_disconnected(const std::string& session_id, const std::string& reason) {
    notify("on_viewer_disconnected", &Table::on_viewer_disconnected, handle_, lower_text(session_id),
           lower_text(reason));
}

void ForeignHostDelegate::on_keyframe_requested() {
    notify("on_keyframe_requested", &Table::on_keyframe_requested, handle_);
}

void ForeignHostDelegate::on_error(const std::string& message) {
    notify("on_error", &Table::on_error, handle_, lower_text(message));
}

void ForeignHostDelegate::on_disconnected(const std::string& reason) {
    notify("on_disconnected", &Table::on_disconnected, handle_, lower_text(reason));
}

void ForeignHostDelegate::on_input(const proto::InputEvent& event) {
    notify("on_input", &Table::on_input, handle_, lower(event));
}

void ForeignHostDelegate::on_clipboard(const std::string& text) {
    notify("on_clipboard", &Table::on_clipboard, handle_, lower_text(text));
}

void ForeignHostDelegate::on_select_display(std::uint32_t display_id) {
    notify("on_select_display", &Table::on_select_display, handle_, display_id);
}

bool ForeignHostDelegate::can_change_resolution() {
    return ask_bool("can_change_resolution", &Table::can_change_resolution, handle_);
}

void ForeignHostDelegate::on_set_resolution(std::uint32_t width, std::uint32_t height) {
    notify("on_set_resolution", &Table::on_set_resolution, handle_, width, height);
}

std::optional<std::string> ForeignHostDelegate::incoming_files_folder() {
    // An empty optional means the application named no folder; failures take the other route,
    // through the checks in the helper.
    return ask_optional_text("incoming_files_folder", &Table::incoming_files_folder, handle_);
}

void ForeignHostDelegate::on_files_received(const std::string& folder,
                                            const std::vector<std::string>& names) {
    notify("on_files_received", &Table::on_files_received, handle_, lower_text(folder), lower(names));
}

std::optional<std::string> ForeignHostDelegate::shared_files_root() {
    return ask_optional_text("shared_files_root", &Table::shared_files_root, handle_);
}

void ForeignHostDelegate::on_files_downloaded(const std::vector<std::string>& names) {
    notify("on_files_downloaded", &Table::on_files_downloaded, handle_, lower(names));
}

bool ForeignHostDelegate::audio_allowed() {
    return ask_bool("audio_allowed", &Table::audio_allowed, handle_);
}

void ForeignHostDelegate::on_audio_sending(bool sending) {
    // The C entry takes a byte, so the bool is converted and not passed directly.
    notify("on_audio_sending", &Table::on_audio_sending, handle_, bool_byte(sending));
}

}  // namespace ov::bridge
