#include "client/files/chunk_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "client/lib/runtime.hpp"

namespace ov::client::files {
namespace {

using Chunks = std::vector<std::vector<std::uint8_t>>;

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
Result<Chunks, std::string> read_chunks(int fd, std::uint64_t offset, std::uint64_t length,
                                        std::size_t chunk_size) {
    Chunks chunks;
    for (std::uint64_t start = 0; start < length; start += chunk_size) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, length - start));
        std::vector<std::uint8_t>& data = chunks.emplace_back(piece);
        if (std::optional<std::string> failure = read_exactly(fd, offset + start, data)) return *failure;
    }
    return chunks;
}

}  // namespace

ChunkReader::ChunkReader(UniqueFd file, std::uint64_t size, std::size_t chunk_size,
                         std::size_t chunks_per_read)
    : file_(std::make_shared<const UniqueFd>(std::move(file))),
      size_(size),
      chunk_size_(chunk_size),
      chunks_per_read_(chunks_per_read) {}

asio::awaitable<Result<ReadChunk, std::string>> ChunkReader::next() {
    if (ready_.empty()) {
        const std::uint64_t start = offset_;
        const std::uint64_t length = std::min<std::uint64_t>(size_ - start, chunk_size_ * chunks_per_read_);
        auto job = [file = file_, start, length, chunk_size = chunk_size_] {
            return std::optional(read_chunks(file->get(), start, length, chunk_size));
        };
        auto reading = Runtime::get().run_blocking(std::move(job));
        std::optional<Result<Chunks, std::string>> read = co_await std::move(reading);
        if (!read->ok()) co_return std::move(*read).error();
        for (std::vector<std::uint8_t>& data : **read) ready_.push_back(std::move(data));
    }
    ReadChunk chunk{offset_, std::move(ready_.front())};
    ready_.pop_front();
    offset_ += chunk.data.size();
    co_return chunk;
}

}  // namespace ov::client::files
