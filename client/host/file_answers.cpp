/*
 * Counts acknowledgements queued against those written and remembers where the last one ends in
 * the stream, so that delivery can be judged from the transport's progress.
 */
#include "client/host/file_answers.hpp"

#include <variant>

namespace ov::client {

std::optional<std::uint32_t> FileAnswers::file_of(const proto::HostToViewer& message) {
    if (const auto* ack = std::get_if<proto::to_viewer::FileAck>(&message)) return ack->id;
    return std::nullopt;
}

void FileAnswers::queued() {
    std::lock_guard lock(mutex_);
    ++queued_;
}

void FileAnswers::written(std::uint32_t id) {
    const std::uint64_t end = transport_ ? transport_->written.load() : 0;
    std::lock_guard lock(mutex_);
    ++written_;
    last_id_ = id;
    last_end_ = end;
}

bool FileAnswers::delivered(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    // With three queued and two written, one is still on its way, so the answer is false.
    if (last_id_ != id || written_ < queued_) return false;
    return !transport_ || transport_->acked.load() >= last_end_;
}

}  // namespace ov::client
