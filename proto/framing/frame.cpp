#include "proto/framing/frame.hpp"

#include <array>
#include <string>

namespace ov::proto {

Error message_too_large(std::uint64_t body_size) {
    return Error("message too large: " + std::to_string(body_size) + " bytes");
}

namespace {

// Reads one frame into a buffer holding `lead` bytes before the body.
asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame_after(RecvStream& stream,
                                                                                   std::size_t lead) {
    std::array<std::uint8_t, frame_header_size> header{};
    Result<bool> got_header = co_await stream.read_exact(header);
    if (!got_header.ok()) co_return std::move(got_header).error().context("read message length");
    std::optional<std::vector<std::uint8_t>> frame;
    if (!*got_header) co_return frame;

    const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                 std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
    if (length > max_frame_body) co_return message_too_large(length);

    frame.emplace(lead + length);
    Result<bool> got_body = co_await stream.read_exact(std::span(*frame).subspan(lead));
    if (!got_body.ok()) co_return std::move(got_body).error().context("read message body");
    if (!*got_body) co_return Error("read message body", Error(std::string(stream_ended_early)));
    co_return std::move(frame);
}

}  // namespace

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame(RecvStream& stream) {
    return read_frame_after(stream, 0);
}

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame_to_pass_on(RecvStream& stream) {
    return read_frame_after(stream, frame_header_size);
}

asio::awaitable<Result<void>> write_frame(SendStream& stream, std::vector<std::uint8_t> frame) {
    const std::size_t body_size = frame.size() - frame_header_size;
    if (body_size > max_frame_body) co_return message_too_large(body_size);
    const auto length = static_cast<std::uint32_t>(body_size);
    for (std::size_t i = 0; i < frame_header_size; ++i)
        frame[i] = static_cast<std::uint8_t>(length >> (8 * i));

    Result<void> written = co_await stream.write_all(std::move(frame));
    if (!written.ok()) co_return std::move(written).error().context("write message");
    co_return Result<void>();
}

}  // namespace ov::proto
