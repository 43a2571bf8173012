#pragma once

#include <sodium.h>
#include <asio/awaitable.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "proto/base/result.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/framing/frame.hpp"
#include "proto/framing/stream.hpp"
#include "proto/messages/codec.hpp"

// Reading and writing whole messages as frames, plain or sealed. The same
// code serves every message family. Nothing is kept between calls except
// the counter of the sealer or opener that the caller passes.
namespace ov::proto {

// A family of messages that has the compact encoding.
template <class M>
concept WireMessage = requires(const M& message, std::vector<std::uint8_t>& out,
                               std::span<const std::uint8_t> in) {
    encode_into(message, out);
    { decode<M>(in) } -> std::same_as<Result<M>>;
};

// The stream ended cleanly before a frame.
struct StreamEnded {
    friend bool operator==(StreamEnded, StreamEnded) = default;
};

// An authentic sealed frame whose content did not decode; it was dropped.
struct FrameSkipped {
    friend bool operator==(FrameSkipped, FrameSkipped) = default;
};

template <WireMessage M>
using SealedRead = std::variant<M, StreamEnded, FrameSkipped>;

namespace detail {

inline asio::awaitable<Result<void>> failed(Error error) {
    co_return error;
}

}  // namespace detail

// Writes `message` as one plain frame. The message is encoded before this
// returns; only `stream` must outlive the returned operation.
template <WireMessage M>
asio::awaitable<Result<void>> write_msg(SendStream& stream, const M& message) {
    std::vector<std::uint8_t> frame(frame_header_size);
    encode_into(message, frame);
    return write_frame(stream, std::move(frame));
}

// Reads one plain frame as a message of family M; nothing when the stream
// ended cleanly before a frame.
template <WireMessage M>
asio::awaitable<Result<std::optional<M>>> read_msg(RecvStream& stream) {
    auto body = co_await read_frame(stream);
    if (!body.ok()) co_return std::move(body).error();
    if (!*body) co_return std::optional<M>();
    Result<M> message = decode<M>(**body);
    if (!message.ok()) co_return std::move(message).error().context("decode message");
    co_return std::optional<M>(std::move(*message));
}

// Seals `message` with `sealer` and writes it as one frame, encoded and
// sealed in the frame's own buffer. Encoding and sealing happen before this
// returns, so the sealer's counter has advanced
// even if the write is never awaited; only `stream` must outlive it. A
// message whose sealed form would be over the limit is refused before it is
// sealed: a counter value spent on a frame that is never sent would leave
// every later frame unopenable for the peer.
template <WireMessage M>
asio::awaitable<Result<void>> write_sealed(SendStream& stream, Sealer& sealer, const M& message) {
    std::vector<std::uint8_t> frame(frame_header_size);
    encode_into(message, frame);
    const std::size_t sealed_size =
        frame.size() - frame_header_size + crypto_aead_chacha20poly1305_ietf_ABYTES;
    if (sealed_size > max_frame_body) return detail::failed(message_too_large(sealed_size));
    Result<void> sealed = sealer.seal_in_place(frame, frame_header_size);
    if (!sealed.ok()) return detail::failed(std::move(sealed).error());
    return write_frame(stream, std::move(frame));
}

// A frame's body as read: nothing when the stream ended cleanly before it.
using FrameBody = std::optional<std::vector<std::uint8_t>>;

// Opens a sealed frame's body with `opener`. A frame that is not authentic
// is an error (the opener's own); one that is authentic but does not decode
// is skipped, and has used up its counter value like any other.
template <WireMessage M>
Result<SealedRead<M>> open_sealed_tolerant(Opener& opener, FrameBody body) {
    if (!body) return SealedRead<M>(StreamEnded{});
    Result<void> opened = opener.open_in_place(*body);
    if (!opened.ok()) return std::move(opened).error();
    Result<M> message = decode<M>(*body);
    if (!message.ok()) return SealedRead<M>(FrameSkipped{});
    return SealedRead<M>(std::move(*message));
}

// Reads one sealed frame and opens it as `open_sealed_tolerant` does.
template <WireMessage M>
asio::awaitable<Result<SealedRead<M>>> read_sealed_tolerant(RecvStream& stream, Opener& opener) {
    Result<FrameBody> body = co_await read_frame(stream);
    if (!body.ok()) co_return std::move(body).error();
    co_return open_sealed_tolerant<M>(opener, std::move(*body));
}

}  // namespace ov::proto
