/*
 * Carries bytes from a send half to a receive half through a bounded queue of chunks, with the way
 * the stream ended kept beside the queue in a shared StreamEnd. The sender sets the ending first
 * and only then lets go of its end of the queue; the reader drains the queue and asks for the
 * ending once no chunk comes. What the send half did is logged in a SendRecord under its own
 * mutex, and that record can outlive the half.
 */
#include "testing/streams/memory_stream.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace ov::testing {

namespace detail {

void StreamEnd::finish() {
    std::lock_guard lock(mutex_);
    // An ending that is already set stays, so a later finish cannot hide an earlier reset or
    // failure.
    if (!outcome_) outcome_ = Result<bool>(false);
}

void StreamEnd::reset(std::uint64_t code) {
    fail(Error("stream reset by peer with code " + std::to_string(code)));
}

void StreamEnd::fail(Error error) {
    std::lock_guard lock(mutex_);
    if (!outcome_) outcome_ = Result<bool>(std::move(error));
}

Result<bool> StreamEnd::outcome() const {
    std::lock_guard lock(mutex_);
    // The fallback is for a queue that closed although no ending was ever set.
    return outcome_.value_or(Error("stream dropped without an end"));
}

}  // namespace detail

std::vector<std::vector<std::uint8_t>> SendRecord::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::uint8_t> SendRecord::bytes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> all;
    for (const auto& write : writes_) all.insert(all.end(), write.begin(), write.end());
    return all;
}

bool SendRecord::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

// Empty until a reset. Dropping an open half goes through reset as well, so it shows here as code
// 0.
std::optional<std::uint64_t> SendRecord::reset_code() const {
    std::lock_guard lock(mutex_);
    return reset_code_;
}

bool SendRecord::dropped_while_writing() const {
    std::lock_guard lock(mutex_);
    return dropped_while_writing_;
}

MemorySendStream::MemorySendStream(client::QueueSender<detail::Chunk> chunks,
                                   std::shared_ptr<detail::StreamEnd> end)
    : chunks_(std::move(chunks)), end_(std::move(end)) {}

MemorySendStream::~MemorySendStream() {
    {
        std::lock_guard lock(record_->mutex_);
        // The count is above zero only between the two locked blocks of write_all, that is, while
        // a push has not returned.
        if (record_->writes_running_ > 0) record_->dropped_while_writing_ = true;
    }
    if (chunks_) reset(0);
}

asio::awaitable<Result<void>> MemorySendStream::write_all(std::vector<std::uint8_t> bytes) {
    // Checked before anything is recorded, so a write refused this way leaves no entry in the
    // record.
    if (write_failure_) co_return *write_failure_;
    if (!chunks_) co_return Error("stream already finished");
    // Held by the write itself, which may outlive a half dropped under it.
    const std::shared_ptr<SendRecord> record = record_;
    {
        std::lock_guard lock(record->mutex_);
        // Copied before the push, which moves the bytes away. A write still waiting for room, or
        // one that the peer's stop makes fail, is therefore in the record too.
        record->writes_.push_back(bytes);
        ++record->writes_running_;
    }
    const bool pushed = co_await chunks_.async_push(std::move(bytes));
    {
        std::lock_guard lock(record->mutex_);
        --record->writes_running_;
    }
    if (!pushed) co_return Error("stream stopped by peer");
    co_return Result<void>();
}

asio::awaitable<Result<void>> MemorySendStream::finish() {
    if (!chunks_) co_return Error("stream already finished");
    // Recorded before the reader can see the end, so that a test that has
    // read to the end finds it in the record.
    {
        std::lock_guard lock(record_->mutex_);
        record_->finished_ = true;
    }
    end_->finish();
    // Must come after the ending is set: letting go of the sender closes the queue, and a reader
    // that wakes up then asks for the outcome at once.
    chunks_.reset();
    co_return Result<void>();
}

void MemorySendStream::reset(std::uint64_t code) {
    if (!chunks_) return;
    {
        std::lock_guard lock(record_->mutex_);
        record_->reset_code_ = code;
    }
    end_->reset(code);
    chunks_.reset();
}

void MemorySendStream::fail_writes(Error error) {
    write_failure_ = std::move(error);
}

// Leaves no trace in the record. With the sender gone, later calls to write_all and finish return
// an error, and the destructor does not reset.
void MemorySendStream::fail_reads(Error error) {
    if (!chunks_) return;
    end_->fail(std::move(error));
    chunks_.reset();
}

MemoryRecvStream::MemoryRecvStream(client::QueueReceiver<detail::Chunk> chunks,
                                   std::shared_ptr<detail::StreamEnd> end)
    : chunks_(std::move(chunks)), end_(std::move(end)) {}

// Chunk borders do not matter to the reader. With chunks of 3 and 5 bytes and an `out` of 4, the
// first pass takes 3, the next takes 1 and sets pending_offset_ to 1, which leaves 4 bytes for the
// next call. An empty `out` gives true without looking at the queue or the ending.
asio::awaitable<Result<bool>> MemoryRecvStream::read_exact(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        if (pending_offset_ < pending_.size()) {
            const std::size_t take = std::min(out.size() - filled, pending_.size() - pending_offset_);
            std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pending_offset_), take,
                        out.begin() + static_cast<std::ptrdiff_t>(filled));
            pending_offset_ += take;
            filled += take;
            continue;
        }
        std::optional<detail::Chunk> chunk = co_await chunks_.async_pop();
        if (!chunk) co_return end_->outcome();
        // Reached only when the previous chunk is used up, so nothing unread is overwritten. An
        // empty chunk just leads to another pop.
        pending_ = std::move(*chunk);
        pending_offset_ = 0;
    }
    co_return true;
}

MemoryPipe memory_pipe(std::size_t capacity) {
    auto [sender, receiver] = client::make_bounded_queue<detail::Chunk>(capacity);
    auto end = std::make_shared<detail::StreamEnd>();
    return {std::make_unique<MemorySendStream>(std::move(sender), end),
            std::make_unique<MemoryRecvStream>(std::move(receiver), end)};
}

// Each direction has its own queue of `capacity` writes, so a full one does not hold up the other.
std::pair<MemoryDuplexEnd, MemoryDuplexEnd> memory_duplex(std::size_t capacity) {
    MemoryPipe there = memory_pipe(capacity);
    MemoryPipe back = memory_pipe(capacity);
    return {MemoryDuplexEnd{std::move(there.send), std::move(back.recv)},
            MemoryDuplexEnd{std::move(back.send), std::move(there.recv)}};
}

namespace {

// A receive half whose peer wrote `bytes` and then ended the stream with `end`.
template <class EndWith>
std::unique_ptr<MemoryRecvStream> stream_holding(std::span<const std::uint8_t> bytes, EndWith end_with) {
    // Room for one chunk is enough, as all bytes go in as a single one; try_push then needs no
    // coroutine. The local sender dies on return, after end_with has set the ending.
    auto [sender, receiver] = client::make_bounded_queue<detail::Chunk>(1);
    auto end = std::make_shared<detail::StreamEnd>();
    if (!bytes.empty()) sender.try_push(detail::Chunk(bytes.begin(), bytes.end()));
    end_with(*end);
    return std::make_unique<MemoryRecvStream>(std::move(receiver), std::move(end));
}

}  // namespace

std::unique_ptr<MemoryRecvStream> finished_stream(std::span<const std::uint8_t> bytes) {
    return stream_holding(bytes, [](detail::StreamEnd& end) { end.finish(); });
}

std::unique_ptr<MemoryRecvStream> failing_stream(std::span<const std::uint8_t> bytes, Error error) {
    return stream_holding(bytes, [&error](detail::StreamEnd& end) { end.fail(std::move(error)); });
}

}  // namespace ov::testing
