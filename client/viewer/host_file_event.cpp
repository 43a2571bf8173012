/*
 * Translates the host's messages into the events the file sender consumes, and gives the size of
 * the text such an event holds.
 */
#include "client/viewer/host_file_event.hpp"

namespace ov::client::viewer {

namespace to_viewer = proto::to_viewer;

std::size_t held_bytes(const HostFileEvent& event) {
    // Only the message text of a failure is counted; other events count as zero.
    if (auto* failed = std::get_if<file_event::Failed>(&event)) return failed->message.size();
    return 0;
}

std::optional<HostFileEvent> host_file_event(const proto::HostToViewer& message) {
    if (auto* echo = std::get_if<to_viewer::Echo>(&message)) {
        // The probe's echo becomes limits with nothing known, which `FileSender` stores as
        // `TooOld`; echoes of other pings give no event.
        if (echo->time_us == proto::to_host::Ping::file_probe) return file_event::Limits{};
        return std::nullopt;
    }
    if (auto* limits = std::get_if<to_viewer::FileLimits>(&message))
        return file_event::Limits{file_event::HostLimits{limits->refusal, limits->limit}};
    if (auto* ack = std::get_if<to_viewer::FileAck>(&message)) return file_event::Ack{ack->id, ack->offset};
    if (auto* saved = std::get_if<to_viewer::FileSaved>(&message)) return file_event::Saved{saved->id};
    if (auto* failed = std::get_if<to_viewer::FileFailed>(&message))
        return file_event::Failed{failed->id, failed->refusal, failed->message, {}};
    return std::nullopt;
}

}  // namespace ov::client::viewer
