/*
 * Produces the messages of one download, chunks first and the end notice last, and takes in the
 * acknowledgements that open the window again.
 */
#include "client/share/outgoing.hpp"

#include <utility>

namespace ov::client::share {

bool Outgoing::wants_to_send() const {
    if (done_) return false;
    // The end notice carries no file data, so it does not wait for room in the window.
    return reader_.at_end() || window_.may_send();
}

asio::awaitable<Result<proto::HostToViewer, std::string>> Outgoing::next_message() {
    if (reader_.at_end()) {
        done_ = true;
        co_return proto::HostToViewer(proto::to_viewer::DownloadEnd{id_});
    }
    auto reading = reader_.next();
    Result<files::ReadChunk, std::string> read = co_await std::move(reading);
    if (!read.ok()) co_return std::move(read).error();
    co_return proto::HostToViewer(proto::to_viewer::DownloadChunk{id_, read->offset, std::move(read->data)});
}

bool Outgoing::acked(std::uint64_t offset, std::chrono::steady_clock::time_point now) {
    if (!window_.acked(offset, now, files::waiting_in(transport_.get()))) return false;
    // For an empty file `offset >= size_` holds from the start; `done_` keeps the download from
    // counting as complete before the end notice is made.
    return done_ && offset >= size_;
}

}  // namespace ov::client::share
