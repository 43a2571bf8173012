#pragma once

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "proto/base/result.hpp"

namespace ov::proto {

// How much of a peer's stream has arrived, readable from any thread: every
// byte the transport has taken in order or not, read or still waiting for
// the reader. It moves while a long message is still arriving.
struct RecvProgress {
    std::atomic<std::uint64_t> arrived{0};
};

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

    // How much of the peer's stream has arrived, for a stream whose bytes
    // arrive through a transport; none for a stream that hands over whole
    // writes.
    virtual std::shared_ptr<const RecvProgress> progress() const { return nullptr; }

    // Asks the peer to stop sending with an application error code: nothing
    // more it sends is wanted. A stream that cannot tell its peer ignores it.
    virtual void stop(std::uint64_t /*code*/) {}
};

// How far a stream's transport has got with what was written to it, readable
// from any thread, all as offsets in the stream:
// - `written`: bytes handed to the stream so far;
// - `sent`: bytes the transport has put on the wire at least once; the rest
//   waits for its congestion window, its pacing or the peer's credit;
// - `acked`: bytes the peer's transport has acknowledged, all of them below
//   this offset: they have reached the peer;
// - `credit`: how far the peer's flow control (the stream's and the
//   connection's) lets the stream send, as of the transport's last attempt
//   to send it. A stream with bytes to send and `sent` at `credit` is held by
//   its peer, which has not read what it was sent;
// - `stopped`: the peer asked for no more of the stream, and a write found it so.
struct SendProgress {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> acked{0};
    std::atomic<std::uint64_t> credit{0};
    std::atomic<bool> stopped{false};

    // Bytes written and not yet sent once.
    std::uint64_t unsent() const {
        const std::uint64_t at = sent.load();
        const std::uint64_t end = written.load();
        return end > at ? end - at : 0;
    }

    // Whether bytes wait that only the peer's credit holds back.
    bool held_at_credit() const {
        const std::uint64_t at = sent.load();
        return written.load() > at && at >= credit.load();
    }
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

    // Completes once what waits in the transport unsent is within what the
    // path carries in about a round trip, or once `longest` has passed. A
    // writer holds data that can wait (file data) until then, so that what
    // it writes after that data is not held behind much of it. At once for
    // a stream that takes bytes straight to the peer, and for one that takes
    // no more writes (the next write tells why).
    virtual asio::awaitable<void> until_little_waits(std::chrono::steady_clock::duration /*longest*/) {
        co_return;
    }

    // Completes once what the stream holds that the peer has not yet
    // acknowledged, in flight or unsent, is within what the path carries in
    // about a round trip. A writer that hands data that can wait over in
    // pieces, each once this completes, keeps the path's queue short: what
    // it writes next, and the acknowledgements of what comes the other way,
    // then wait behind little of it. At once for a stream that takes bytes
    // straight to the peer, and for one that takes no more writes.
    virtual asio::awaitable<void> until_little_unacked() { co_return; }
};

}  // namespace ov::proto
