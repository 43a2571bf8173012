#pragma once

#include <asio/awaitable.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/framing/arriving_body.hpp"
#include "proto/framing/stream.hpp"

// A frame is a 4-byte little-endian body length followed by the body: the
// encoding of one message, plain or sealed. Frames follow each other with
// nothing between them.
namespace ov::proto {

inline constexpr std::size_t frame_header_size = 4;

// The largest body a frame may carry (16 MiB); one byte more is refused.
inline constexpr std::size_t max_frame_body = 16 * 1024 * 1024;

// What a read reports when the stream ends inside a frame's body.
inline constexpr std::string_view stream_ended_early = "stream ended early";

// "message too large: {} bytes".
Error message_too_large(std::uint64_t body_size);

// Reads one frame with `read_exact` (a callable taking a span and giving an
// awaitable Result<bool>) into a buffer holding `lead` bytes before the body;
// nothing when the stream ended before a whole length prefix arrived, which
// is the peer's normal way to stop. The announced length is checked before
// any room is allocated for the body; the room then follows what arrives
// (see ArrivingBody).
template <class ReadExact>
asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame_with(ReadExact read_exact,
                                                                                  std::size_t lead) {
    std::array<std::uint8_t, frame_header_size> header{};
    Result<bool> got_header = co_await read_exact(std::span<std::uint8_t>(header));
    if (!got_header.ok()) co_return std::move(got_header).error().context("read message length");
    std::optional<std::vector<std::uint8_t>> frame;
    if (!*got_header) co_return frame;

    const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                 std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
    if (length > max_frame_body) co_return message_too_large(length);

    ArrivingBody body(lead, length);
    while (!body.whole()) {
        Result<bool> got_body = co_await read_exact(body.room());
        if (!got_body.ok()) co_return std::move(got_body).error().context("read message body");
        if (!*got_body) co_return Error("read message body", Error(std::string(stream_ended_early)));
        body.filled();
    }
    frame.emplace(std::move(body).take());
    co_return std::move(frame);
}

// Reads one frame from `stream` and returns its body (see read_frame_with).
asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame(RecvStream& stream);

// The same, returning the frame whole in the layout `write_frame` takes, so
// that a frame is passed on without moving its body.
asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame_to_pass_on(RecvStream& stream);

// Writes `frame`, whose first `frame_header_size` bytes are reserved for the
// length and the rest is the body, in one write: frames written back to back
// never interleave. A body over the limit is refused and nothing is written.
asio::awaitable<Result<void>> write_frame(SendStream& stream, std::vector<std::uint8_t> frame);

}  // namespace ov::proto
