#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>

namespace ov::client {

// A first-in first-out queue of bytes kept in fixed-size blocks, so that
// appending many small pieces costs one allocation per block rather than
// one per piece. One emptied block is kept for reuse.
class ByteQueue {
public:
    static constexpr std::size_t block_bytes = 32 * 1024;

    void append(std::span<const std::uint8_t> data);
    // Moves up to out.size() bytes from the front into `out`; returns how many.
    std::size_t take(std::span<std::uint8_t> out);
    // Drops everything queued.
    void clear();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    Block new_block();

    std::deque<Block> blocks_;
    std::unique_ptr<std::uint8_t[]> spare_;
    std::size_t size_ = 0;
};

}  // namespace ov::client
