#include "client/files/chunk_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "client/lib/runtime.hpp"

namespace ov::client::files {
namespace {

using Batch = ChunkReader::Batch;

// Fills `out` from `offset`; a file that has become
// shorter is a failure too.
std::optional<std::string> read_exactly(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(std::strerror(errno));
        if (n == 0) return std::string("the file is shorter than when it was opened");
        got += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// Reads `length` bytes at `offset` as chunks of at most `chunk_size` bytes.
Batch read_chunks(int fd, std::uint64_t offset, std::uint64_t length, std::size_t chunk_size) {
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::uint64_t start = 0; start < length; start += chunk_size) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, length - start));
        std::vector<std::uint8_t>& data = chunks.emplace_back(piece);
        if (std::optional<std::string> failure = read_exactly(fd, offset + start, data)) return *failure;
    }
    return chunks;
}

// Reads the whole file trip by trip into `batches`, one trip ahead of the
// reader: the queue holds one batch while the next is being read. Stops
// after a failed trip or once nobody takes the batches any more.
asio::awaitable<void> read_ahead(UniqueFd file, std::uint64_t size, std::size_t chunk_size,
                                 std::size_t chunks_per_read, QueueSender<Batch> batches) {
    auto shared = std::make_shared<const UniqueFd>(std::move(file));
    for (std::uint64_t start = 0; start < size;) {
        const std::uint64_t length = std::min<std::uint64_t>(size - start, chunk_size * chunks_per_read);
        // The pool may still run a trip once this task is gone: it holds the file too.
        auto trip = [file = shared, start, length, chunk_size] {
            return std::optional(read_chunks(file->get(), start, length, chunk_size));
        };
        auto reading = Runtime::get().run_blocking(std::move(trip));
        std::optional<Batch> read = co_await std::move(reading);
        const bool failed = !read->ok();
        const bool taken = co_await batches.async_push(std::move(*read), asio::use_awaitable);
        if (failed || !taken) co_return;
        start += length;
    }
}

}  // namespace

ChunkReader::ChunkReader(UniqueFd file, std::uint64_t size, std::size_t chunk_size,
                         std::size_t chunks_per_read)
    : size_(size), batches_([&] {
          auto [sender, receiver] = make_bounded_queue<Batch>(1);
          Runtime::get().spawn("file read-ahead", read_ahead(std::move(file), size, chunk_size,
                                                             chunks_per_read, std::move(sender)));
          return std::move(receiver);
      }()) {}

asio::awaitable<Result<ReadChunk, std::string>> ChunkReader::next() {
    if (ready_.empty()) {
        std::optional<Batch> batch = co_await batches_.async_pop();
        // Nothing more comes after a failure or once the reading task is gone.
        if (!batch) co_return std::string("reading stopped");
        if (!batch->ok()) co_return std::move(*batch).error();
        for (std::vector<std::uint8_t>& data : **batch) ready_.push_back(std::move(data));
    }
    ReadChunk chunk{offset_, std::move(ready_.front())};
    ready_.pop_front();
    offset_ += chunk.data.size();
    co_return chunk;
}

}  // namespace ov::client::files
