#include "client/share/outgoing.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "client/lib/runtime.hpp"

namespace ov::client::share {
namespace {

using ReadResult = Result<proto::Bytes, std::string>;

// Reads exactly `length` bytes at `offset`; a file that has become shorter
// is a failure too.
ReadResult read_exactly(int fd, std::uint64_t offset, std::size_t length) {
    proto::Bytes data(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, data.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(std::strerror(errno));
        if (n == 0) return std::string("the file is shorter than when it was opened");
        got += static_cast<std::size_t>(n);
    }
    return data;
}

}  // namespace

bool Outgoing::wants_to_send() const {
    if (done_) return false;
    return read_ == size_ || window_.may_send();
}

asio::awaitable<Result<proto::HostToViewer, std::string>> Outgoing::next_message() {
    if (read_ == size_) {
        done_ = true;
        co_return proto::HostToViewer(proto::to_viewer::DownloadEnd{id_});
    }
    const std::uint64_t offset = read_;
    const auto length = static_cast<std::size_t>(std::min(size_ - read_, download_chunk));
    const int fd = file_.get();
    auto reading = Runtime::get().run_blocking(
        [fd, offset, length] { return std::optional<ReadResult>(read_exactly(fd, offset, length)); });
    std::optional<ReadResult> read = co_await std::move(reading);
    if (!read->ok()) co_return std::move(*read).error();
    read_ += length;
    co_return proto::HostToViewer(proto::to_viewer::DownloadChunk{id_, offset, std::move(**read)});
}

bool Outgoing::acked(std::uint64_t offset, std::chrono::steady_clock::time_point now) {
    if (!window_.acked(offset, now)) return false;
    return done_ && offset >= size_;
}

}  // namespace ov::client::share
