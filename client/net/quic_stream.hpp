#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/net/stream_state.hpp"
#include "proto/framing/stream.hpp"

namespace ov::client {

class QuicConnection;

// The send half of a QUIC stream. Dropping it without `finish` or `reset`
// finishes the stream.
class QuicSendStream final : public proto::SendStream {
public:
    QuicSendStream(std::shared_ptr<QuicConnection> connection, std::shared_ptr<StreamState> state)
        : connection_(std::move(connection)), state_(std::move(state)) {}
    ~QuicSendStream() override;
    QuicSendStream(const QuicSendStream&) = delete;
    QuicSendStream& operator=(const QuicSendStream&) = delete;

    asio::awaitable<Result<void>> write_all(std::vector<std::uint8_t> bytes) override;
    asio::awaitable<Result<void>> finish() override;
    void reset(std::uint64_t code) override;
    std::shared_ptr<const proto::SendProgress> progress() const override { return state_->progress(); }
    asio::awaitable<void> until_little_waits(std::chrono::steady_clock::duration longest) override;
    asio::awaitable<void> until_little_unacked() override;
    // Completes once at most `bytes` written to the stream wait for the
    // peer's acknowledgement, or once the stream takes no more writes.
    asio::awaitable<void> until_unacked_within(std::uint64_t bytes);

    std::int64_t id() const { return state_->id(); }

private:
    std::shared_ptr<QuicConnection> connection_;
    std::shared_ptr<StreamState> state_;
    // Finished or reset by us. A session may reset the stream while its
    // writer finishes it, each from its own thread.
    std::atomic<bool> done_{false};
};

// The receive half of a QUIC stream. Once it is dropped, whatever the peer
// still sends is discarded (and its flow-control credit returned).
class QuicRecvStream final : public proto::RecvStream {
public:
    QuicRecvStream(std::shared_ptr<QuicConnection> connection, std::shared_ptr<StreamState> state)
        : connection_(std::move(connection)), state_(std::move(state)) {}
    ~QuicRecvStream() override;
    QuicRecvStream(const QuicRecvStream&) = delete;
    QuicRecvStream& operator=(const QuicRecvStream&) = delete;

    asio::awaitable<Result<bool>> read_exact(std::span<std::uint8_t> out) override;
    // Reads what has arrived, at most `most` (> 0) bytes, waiting only until
    // something has; nothing once the peer has finished the stream and all
    // of it was read.
    asio::awaitable<Result<std::vector<std::uint8_t>>> read_some(std::size_t most);
    // Reads the length and the body in one visit to the connection's strand.
    asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame(std::size_t lead) override;
    void stop(std::uint64_t code) override;
    std::shared_ptr<const proto::RecvProgress> progress() const override { return state_->arrivals(); }
    // Completes once the peer has reset the stream or the connection has
    // ended before the stream's end arrived, without reading: for a task
    // busy elsewhere that must still hear at once that the sender gave up.
    // A stream whose end has arrived is whole: what is buffered of it stays
    // readable, and nothing after breaks it.
    asio::awaitable<void> wait_broken();

    std::int64_t id() const { return state_->id(); }

private:
    std::shared_ptr<QuicConnection> connection_;
    std::shared_ptr<StreamState> state_;
};

// A bidirectional stream: its two halves.
struct QuicStream {
    std::unique_ptr<QuicSendStream> send;
    std::unique_ptr<QuicRecvStream> recv;
};

}  // namespace ov::client
