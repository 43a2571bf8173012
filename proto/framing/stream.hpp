#pragma once

#include <asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "proto/base/result.hpp"

namespace ov::proto {

// The receive half of a byte stream (a QUIC stream, or an in-memory pipe in tests).
class RecvStream {
public:
    virtual ~RecvStream() = default;

    // Fills `out` completely and returns true, or returns false when the peer
    // finished the stream before `out` was filled (bytes read are then lost).
    // Any other failure is an error carrying the transport's text.
    virtual asio::awaitable<Result<bool>> read_exact(std::span<std::uint8_t> out) = 0;

    // Reads one length-prefixed frame into a buffer that holds `lead` bytes
    // before the body; nothing when the stream ended before a frame. Built on
    // `read_exact` (frame.hpp has the rules); a stream that can read both
    // parts of a frame in one step overrides it.
    virtual asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame(std::size_t lead);

    // Asks the peer to stop sending with an application error code: nothing
    // more it sends is wanted. A stream that cannot tell its peer ignores it.
    virtual void stop(std::uint64_t /*code*/) {}
};

// How far a stream's transport has got with what was written to it, readable
// from any thread: bytes written so far, and bytes the transport has put on
// the wire at least once. The difference waits for the transport (its
// congestion window, pacing or the peer's flow-control credit).
struct SendProgress {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> sent{0};
};

// The send half of a byte stream.
class SendStream {
public:
    virtual ~SendStream() = default;

    // Hands all of `bytes` to the stream; the stream keeps them until the peer
    // has them. Writes issued one after another never interleave.
    virtual asio::awaitable<Result<void>> write_all(std::vector<std::uint8_t> bytes) = 0;

    // Tells the peer that no more data will come.
    virtual asio::awaitable<Result<void>> finish() = 0;

    // Abandons the stream with an application error code.
    virtual void reset(std::uint64_t code) = 0;

    // The transport's progress, for a stream whose bytes may wait in it; none
    // for a stream that takes bytes straight to the peer.
    virtual std::shared_ptr<const SendProgress> progress() const { return nullptr; }
};

}  // namespace ov::proto
