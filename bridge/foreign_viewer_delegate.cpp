/*
 * Carries the engine's viewer events to callbacks registered by the application. Each override
 * lowers its texts, lists and flags to C forms, leaves plain numbers as they are, and passes them
 * to notify with the method's name, its table entry and the callback handle. None of these calls
 * brings an answer back. A proxy is made when a viewer is constructed and handed to that viewer,
 * and its destruction frees the callback handle.
 */
#include "bridge/foreign_viewer_delegate.hpp"

#include "bridge/callback_tables.hpp"
#include "bridge/codec/convert.hpp"

namespace ov::bridge {
namespace {

using Table = ViewerDelegateVTable;

}  // namespace

// Runs when the last shared_ptr to the proxy goes, which includes the case where creating the
// viewer throws after the proxy was made.
ForeignViewerDelegate::~ForeignViewerDelegate() {
    free_callback_handle<Table>(handle_);
}

void ForeignViewerDelegate::on_status(const std::string& status) {
    notify("on_status", &Table::on_status, handle_, lower_text(status));
}

void ForeignViewerDelegate::on_connected(bool direct, const std::string& security_code) {
    // The flag precedes the text here as it does in the table entry; notify passes the arguments
    // on in the order given.
    notify("on_connected", &Table::on_connected, handle_, bool_byte(direct), lower_text(security_code));
}

void ForeignViewerDelegate::on_frame(proto::VideoFrame frame) {
    // The frame arrives by value but is lowered as an ordinary lvalue, so the engine's copy lives
    // until notify has returned.
    notify("on_frame", &Table::on_frame, handle_, lower(frame));
}

void ForeignViewerDelegate::on_rtt(double millis) {
    notify("on_rtt", &Table::on_rtt, handle_, millis);
}

void ForeignViewerDelegate::on_closed(const std::string& reason) {
    notify("on_closed", &Table::on_closed, handle_, lower_text(reason));
}

void ForeignViewerDelegate::on_displays(const std::vector<proto::DisplayInfo>& displays,
                                        std::uint32_t current) {
    // The list is encoded in full, while current stays a bare number that the receiver has to
    // match against the list itself.
    notify("on_displays", &Table::on_displays, handle_, lower(displays), current);
}

void ForeignViewerDelegate::on_control_allowed(bool allowed) {
    notify("on_control_allowed", &Table::on_control_allowed, handle_, bool_byte(allowed));
}

void ForeignViewerDelegate::on_clipboard(const std::string& text) {
    notify("on_clipboard", &Table::on_clipboard, handle_, lower_text(text));
}

void ForeignViewerDelegate::on_files_progress(const std::string& name, std::uint32_t index,
                                              std::uint32_t count, std::uint64_t sent, std::uint64_t total) {
    // Four counters follow the name: the 32-bit pair index and count, then the 64-bit pair sent
    // and total. Swapping within a pair would compile unnoticed.
    notify("on_files_progress", &Table::on_files_progress, handle_, lower_text(name), index, count, sent,
           total);
}

void ForeignViewerDelegate::on_files_finished(std::uint32_t sent, std::uint32_t count,
                                              const std::optional<std::string>& error) {
    // lower encodes the optional as a whole, so a missing error stays distinct from an empty one
    // on the other side.
    notify("on_files_finished", &Table::on_files_finished, handle_, sent, count, lower(error));
}

void ForeignViewerDelegate::on_dir_listing(std::uint32_t request, const std::string& path,
                                           const std::vector<proto::RemoteEntry>& entries,
                                           const std::optional<std::string>& error) {
    // The request number goes first and unchanged, so that the application can tell which listing
    // this is. Path, entries and error are each lowered into a buffer of their own.
    notify("on_dir_listing", &Table::on_dir_listing, handle_, request, lower_text(path), lower(entries),
           lower(error));
}

void ForeignViewerDelegate::on_download_progress(const std::string& name, std::uint32_t index,
                                                 std::uint32_t count, std::uint64_t received,
                                                 std::uint64_t total) {
    notify("on_download_progress", &Table::on_download_progress, handle_, lower_text(name), index, count,
           received, total);
}

void ForeignViewerDelegate::on_download_finished(std::uint32_t received, std::uint32_t count,
                                                 const std::string& folder,
                                                 const std::optional<std::string>& error) {
    // Folder and error are both sent whatever the outcome, and received may be lower than count,
    // so the receiver should look at all of them.
    notify("on_download_finished", &Table::on_download_finished, handle_, received, count, lower_text(folder),
           lower(error));
}

void ForeignViewerDelegate::on_audio(bool on, const std::optional<std::string>& error) {
    // The optional error travels with the flag in a single call, so the application gets the new
    // state and its reason together.
    notify("on_audio", &Table::on_audio, handle_, bool_byte(on), lower(error));
}

}  // namespace ov::bridge
