/*
 * Turns the host's messages into the downloader's events. The router's two flags are never
 * cleared, so one router has to follow one run of messages in order; held_bytes gives the size of
 * the text or data an event carries.
 */
#include "client/viewer/download_event.hpp"

namespace ov::client::viewer {

namespace to_viewer = proto::to_viewer;

std::size_t held_bytes(const DownloadEvent& event) {
    if (auto* start = std::get_if<download_event::Start>(&event)) return start->name.size();
    if (auto* chunk = std::get_if<download_event::Chunk>(&event)) return chunk->data.size();
    if (auto* done = std::get_if<download_event::Done>(&event)) return done->message.size();
    // Host and End carry no text or data.
    return 0;
}

std::optional<DownloadEvent> DownloadRouter::route(proto::HostToViewer& message) {
    using download_event::Offer;
    if (std::holds_alternative<to_viewer::SharedRoot>(message)) return download_event::Host{Offer::Sharing};
    if (std::holds_alternative<to_viewer::FileLimits>(message)) {
        limits_seen_ = true;
        return std::nullopt;
    }
    if (auto* echo = std::get_if<to_viewer::Echo>(&message)) {
        // Tested first, so a probe echo gives TooOld whatever the flags hold, and does not use up
        // the one NotSharing report.
        if (echo->time_us == proto::to_host::Ping::file_probe) return download_event::Host{Offer::TooOld};
        // An echo before FileLimits says nothing about sharing. With FileLimits, echo, echo, the
        // first echo gives NotSharing and the second gives nothing.
        if (!limits_seen_ || probe_reported_) return std::nullopt;
        probe_reported_ = true;
        return download_event::Host{Offer::NotSharing};
    }
    if (auto* start = std::get_if<to_viewer::DownloadStart>(&message)) {
        return download_event::Start{start->id, start->size, std::move(start->name), {}};
    }
    if (auto* chunk = std::get_if<to_viewer::DownloadChunk>(&message)) {
        return download_event::Chunk{chunk->id, chunk->offset, std::move(chunk->data), {}};
    }
    if (auto* end = std::get_if<to_viewer::DownloadEnd>(&message)) return download_event::End{end->id};
    if (auto* done = std::get_if<to_viewer::DownloadDone>(&message)) {
        return download_event::Done{done->id, std::move(done->message), {}};
    }
    return std::nullopt;
}

}  // namespace ov::client::viewer
