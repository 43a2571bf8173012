#include "proto/framing/frame.hpp"

#include <array>
#include <string>

namespace ov::proto {

Error message_too_large(std::uint64_t body_size) {
    return Error("message too large: " + std::to_string(body_size) + " bytes");
}

asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_frame(RecvStream& stream) {
    std::array<std::uint8_t, frame_header_size> header{};
    Result<bool> got_header = co_await stream.read_exact(header);
    if (!got_header.ok()) co_return std::move(got_header).error().context("read message length");
    std::optional<std::vector<std::uint8_t>> body;
    if (!*got_header) co_return body;

    const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                 std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
    if (length > max_frame_body) co_return message_too_large(length);

    body.emplace(length);
    Result<bool> got_body = co_await stream.read_exact(*body);
    if (!got_body.ok()) co_return std::move(got_body).error().context("read message body");
    if (!*got_body) co_return Error("read message body", Error(std::string(stream_ended_early)));
    co_return std::move(body);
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
