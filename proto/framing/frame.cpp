/*
 * Connects the stream classes to the frame layout: reads delegate to read_frame_with, and writes
 * fill in the length prefix and send header and body as one buffer.
 */
#include "proto/framing/frame.hpp"

#include <string>

namespace ov::proto {

Error message_too_large(std::uint64_t body_size) {
    return Error("message too large: " + std::to_string(body_size) + " bytes");
}

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> RecvStream::read_frame(std::size_t lead) {
    // Passed by value into the coroutine, so the lambda outlives this call; the stream it points
    // to must outlive the read.
    auto read_exact = [this](std::span<std::uint8_t> out) { return this->read_exact(out); };
    return read_frame_with(read_exact, lead);
}

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame(RecvStream& stream) {
    return stream.read_frame(0);
}

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame_to_pass_on(RecvStream& stream) {
    // The leading bytes reserve space for the header, which write_frame fills in.
    return stream.read_frame(frame_header_size);
}

asio::awaitable<Result<void>> write_frame(SendStream& stream, std::vector<std::uint8_t> frame) {
    // The frame must already contain the reserved header bytes.
    const std::size_t body_size = frame.size() - frame_header_size;
    if (body_size > max_frame_body) co_return message_too_large(body_size);
    const auto length = static_cast<std::uint32_t>(body_size);
    // Low byte first: a body of 300 bytes gives 2C 01 00 00.
    for (std::size_t i = 0; i < frame_header_size; ++i)
        frame[i] = static_cast<std::uint8_t>(length >> (8 * i));

    Result<void> written = co_await stream.write_all(std::move(frame));
    if (!written.ok()) co_return std::move(written).error().context("write message");
    co_return Result<void>();
}

}  // namespace ov::proto
