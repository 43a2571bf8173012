#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "client/lib/bounded_queue.hpp"
#include "proto/base/error.hpp"
#include "proto/framing/stream.hpp"

// An in-memory byte stream with the shape of a QUIC stream, for tests and
// fuzzers: what one half writes, the other reads, on any Asio executor. Tests
// can inspect every write, make writes fail, and make reads fail or end at
// a chosen point.
namespace ov::testing {

namespace detail {

// One write, as the receiving side sees it.
using Chunk = std::vector<std::uint8_t>;

// How the sending side ended the stream, shared by both halves; the first
// ending set is the one that counts.
class StreamEnd {
public:
    void finish();
    void reset(std::uint64_t code);
    void fail(Error error);

    // What a reader gets once it has read everything written: false for a
    // finished stream, an error for a reset or failed one.
    Result<bool> outcome() const;

private:
    mutable std::mutex mutex_;
    std::optional<Result<bool>> outcome_;
};

}  // namespace detail

// Everything a send half did, in order.
class SendRecord {
public:
    // The bytes of each `write_all` call handed to the stream, one entry per call.
    std::vector<std::vector<std::uint8_t>> writes() const;
    // All written bytes as one string.
    std::vector<std::uint8_t> bytes() const;
    bool finished() const;
    std::optional<std::uint64_t> reset_code() const;
    // The half was dropped while a `write_all` still ran on it: whoever
    // owned it let it go under a write that refers to it.
    bool dropped_while_writing() const;

private:
    friend class MemorySendStream;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> writes_;
    bool finished_ = false;
    std::optional<std::uint64_t> reset_code_;
    int writes_running_ = 0;
    bool dropped_while_writing_ = false;
};

class MemorySendStream final : public proto::SendStream {
public:
    MemorySendStream(client::QueueSender<detail::Chunk> chunks, std::shared_ptr<detail::StreamEnd> end);
    // Dropping a half that was neither finished nor reset resets it with code 0.
    ~MemorySendStream() override;

    // Waits while the reader is a full queue of writes behind.
    asio::awaitable<Result<void>> write_all(std::vector<std::uint8_t> bytes) override;
    asio::awaitable<Result<void>> finish() override;
    void reset(std::uint64_t code) override;

    // Every later write fails with `error` and writes nothing.
    void fail_writes(Error error);

    // The reader receives `error` once it has read everything written so far;
    // the stream carries nothing after it.
    void fail_reads(Error error);

    std::shared_ptr<const SendRecord> record() const { return record_; }

private:
    client::QueueSender<detail::Chunk> chunks_;
    std::shared_ptr<detail::StreamEnd> end_;
    std::shared_ptr<SendRecord> record_ = std::make_shared<SendRecord>();
    std::optional<Error> write_failure_;
};

class MemoryRecvStream final : public proto::RecvStream {
public:
    MemoryRecvStream(client::QueueReceiver<detail::Chunk> chunks, std::shared_ptr<detail::StreamEnd> end);

    asio::awaitable<Result<bool>> read_exact(std::span<std::uint8_t> out) override;

private:
    client::QueueReceiver<detail::Chunk> chunks_;
    std::shared_ptr<detail::StreamEnd> end_;
    std::vector<std::uint8_t> pending_;
    std::size_t pending_offset_ = 0;
};

// One direction: what `send` writes, `recv` reads. The writer waits once
// `capacity` writes are waiting to be read.
struct MemoryPipe {
    std::unique_ptr<MemorySendStream> send;
    std::unique_ptr<MemoryRecvStream> recv;
};
MemoryPipe memory_pipe(std::size_t capacity = 64);

// One side of a bidirectional stream.
struct MemoryDuplexEnd {
    std::unique_ptr<MemorySendStream> send;
    std::unique_ptr<MemoryRecvStream> recv;
};
// Two sides, each reading what the other writes.
std::pair<MemoryDuplexEnd, MemoryDuplexEnd> memory_duplex(std::size_t capacity = 64);

// A receive half that yields `bytes` and then ends as its peer finished it.
std::unique_ptr<MemoryRecvStream> finished_stream(std::span<const std::uint8_t> bytes);

// A receive half that yields `bytes` and then fails with `error`.
std::unique_ptr<MemoryRecvStream> failing_stream(std::span<const std::uint8_t> bytes, Error error);

}  // namespace ov::testing
