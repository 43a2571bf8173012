#pragma once

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "client/lib/bounded_queue.hpp"
#include "client/wake/unique_fd.hpp"
#include "proto/base/result.hpp"

namespace ov::client::files {

// A piece of a file read for sending: where it starts and its bytes.
struct ReadChunk {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> data;
};

// Reads a file that is being sent from front to back in chunks of at most
// `chunk_size` bytes, each in a buffer of its own. The reads run on the
// runtime's blocking pool, `chunks_per_read` chunks per trip, so that a
// sender does not pay a trip to the pool for every chunk; the next trip
// runs while the chunks of the last one are handed out, so that a sender
// never waits for the disk between them.
class ChunkReader {
public:
    ChunkReader(UniqueFd file, std::uint64_t size, std::size_t chunk_size, std::size_t chunks_per_read);

    // Bytes handed out so far.
    std::uint64_t offset() const { return offset_; }
    bool at_end() const { return offset_ == size_; }

    // The next chunk; the error's text when the file cannot be read or has
    // become shorter than its size. Never called at the end.
    asio::awaitable<Result<ReadChunk, std::string>> next();

    // The chunks of one trip to the pool, or why it failed.
    using Batch = Result<std::vector<std::vector<std::uint8_t>>, std::string>;

private:
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    std::deque<std::vector<std::uint8_t>> ready_;
    // Filled by a task of its own that reads one trip ahead; it ends once
    // this reader is gone.
    QueueReceiver<Batch> batches_;
};

}  // namespace ov::client::files
