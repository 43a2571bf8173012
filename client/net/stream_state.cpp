/*
 * Holds both directions of one stream. Arriving bytes go to a waiting reader or into a buffer that
 * take empties. Outgoing bytes sit in shared pieces, while three offsets move over them in the
 * order acked, written, queued; the progress and arrivals objects mirror the counts for other
 * threads. The byte counts returned let the caller settle its own accounts.
 */
#include "client/net/stream_state.hpp"

#include <algorithm>
#include <cstring>

namespace ov::client {

std::size_t StreamState::on_data(std::span<const std::uint8_t> data, bool fin) {
    if (fin) fin_received_ = true;
    arrivals_->arrived.fetch_add(data.size());
    if (discarding_) return data.size();
    std::size_t direct = 0;
    // Bytes may bypass the buffer only while it is empty, or they would overtake earlier ones.
    if (!data.empty() && received_.empty() && delivered_ < waiting_reader_.size()) {
        direct = std::min(data.size(), waiting_reader_.size() - delivered_);
        std::memcpy(waiting_reader_.data() + delivered_, data.data(), direct);
        delivered_ += direct;
    }
    received_.append(data.subspan(direct));
    // The buffered rest is left out, since its credit is due only once it has been read.
    return direct;
}

std::size_t StreamState::discard() {
    discarding_ = true;
    const std::size_t dropped = received_.size();
    received_.clear();
    return dropped;
}

void StreamState::on_reset(std::uint64_t code) {
    reset_code_ = code;
    readable_.notify();
}

std::size_t StreamState::take(std::span<std::uint8_t> out) {
    return received_.take(out);
}

void StreamState::queue(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::size_t begin,
                        std::size_t end) {
    pieces_.push_back({std::move(bytes), begin, end});
    queued_offset_ += end - begin;
    progress_->written.store(queued_offset_);
}

bool StreamState::wants_to_send() const {
    if (closed_ || reset_sent_ || stopped_by_peer_) return false;
    // The second half lets a stream end with no bytes left to carry the end mark.
    return written_offset_ < queued_offset_ || (fin_queued_ && !fin_written_);
}

std::size_t StreamState::unsent(std::span<ngtcp2_vec> vecs, bool& reaches_end) const {
    // pieces_ begins at the acknowledged offset, so bytes handed over but unacknowledged are
    // skipped. With pieces of 100 and 200 bytes, none acknowledged and 150 written, the first is
    // passed over and the second starts 50 bytes in.
    std::uint64_t skip = written_offset_ - acked_offset_;
    std::size_t count = 0;
    auto it = pieces_.begin();
    for (; it != pieces_.end() && count < vecs.size(); ++it) {
        if (skip >= it->size()) {
            skip -= it->size();
            continue;
        }
        const std::size_t start = it->begin + static_cast<std::size_t>(skip);
        vecs[count++] = {const_cast<std::uint8_t*>(it->bytes->data() + start), it->end - start};
        skip = 0;
    }
    reaches_end = it == pieces_.end();
    return count;
}

void StreamState::written(std::size_t bytes, bool fin) {
    written_offset_ += bytes;
    progress_->sent.store(written_offset_);
    if (fin) fin_written_ = true;
}

void StreamState::credit_left(std::uint64_t left) {
    // Stored as an absolute stream offset, so it compares directly with the other offsets.
    progress_->credit.store(written_offset_ + left);
}

std::uint64_t StreamState::acked_up_to(std::uint64_t offset) {
    offset = std::min(offset, queued_offset_);
    // A repeated or older acknowledgement frees nothing.
    if (offset <= acked_offset_) return 0;
    const std::uint64_t freed = offset - acked_offset_;
    std::uint64_t left = freed;
    while (left > 0 && !pieces_.empty()) {
        Piece& front = pieces_.front();
        if (left >= front.size()) {
            left -= front.size();
            pieces_.pop_front();
        } else {
            // A partly acknowledged piece keeps its bytes and only moves its start.
            front.begin += static_cast<std::size_t>(left);
            left = 0;
        }
    }
    acked_offset_ = offset;
    progress_->acked.store(offset);
    return freed;
}

std::uint64_t StreamState::drop_unsent() {
    const std::uint64_t dropped = unsent_bytes();
    // Never sent now, they wait no more.
    progress_->sent.store(queued_offset_);
    // The pieces up to written_offset_ stay until acknowledged.
    std::uint64_t kept = written_offset_ - acked_offset_;
    auto it = pieces_.begin();
    for (; it != pieces_.end() && kept >= it->size(); ++it) kept -= it->size();
    if (it != pieces_.end() && kept > 0) {
        // The piece that straddles the cut keeps its written part: with 150 bytes kept and pieces
        // of 100 and 200, the second shrinks to 50.
        it->end = it->begin + static_cast<std::size_t>(kept);
        ++it;
    }
    pieces_.erase(it, pieces_.end());
    queued_offset_ = written_offset_;
    return dropped;
}

std::uint64_t StreamState::on_closed() {
    closed_ = true;
    // Has to be counted before the offsets are made equal below.
    const std::uint64_t released = unacked();
    pieces_.clear();
    acked_offset_ = queued_offset_;
    written_offset_ = std::max(written_offset_, queued_offset_);
    // drop_unsent may have moved the published value past written_offset_, and it must not step
    // back.
    progress_->sent.store(std::max(progress_->sent.load(), written_offset_));
    readable_.notify();
    return released;
}

}  // namespace ov::client
