/*
 * Bytes are copied into the last block and out of the first, each block tracking its own unread
 * range, so one append or take may span several blocks.
 */
#include "client/net/byte_queue.hpp"

#include <algorithm>
#include <cstring>

namespace ov::client {

ByteQueue::Block ByteQueue::new_block() {
    if (spare_) return {std::move(spare_)};
    return {std::make_unique_for_overwrite<std::uint8_t[]>(block_bytes)};
}

void ByteQueue::append(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        // Room comes only from the space after end: bytes already read at a block's front are not
        // refilled. Appending 40000 bytes to an empty queue fills one block with 32768 and puts
        // 7232 in a second.
        if (blocks_.empty() || blocks_.back().end == block_bytes) blocks_.push_back(new_block());
        Block& back = blocks_.back();
        const std::size_t n = std::min(data.size(), block_bytes - back.end);
        std::memcpy(back.bytes.get() + back.end, data.data(), n);
        back.end += n;
        size_ += n;
        data = data.subspan(n);
    }
}

std::size_t ByteQueue::take(std::span<std::uint8_t> out) {
    std::size_t copied = 0;
    while (copied < out.size() && !blocks_.empty()) {
        Block& front = blocks_.front();
        const std::size_t n = std::min(out.size() - copied, front.end - front.begin);
        std::memcpy(out.data() + copied, front.bytes.get() + front.begin, n);
        copied += n;
        front.begin += n;
        if (front.begin == front.end) {
            spare_ = std::move(front.bytes);
            blocks_.pop_front();
        }
    }
    size_ -= copied;
    return copied;
}

void ByteQueue::clear() {
    blocks_.clear();
    size_ = 0;
}

}  // namespace ov::client
