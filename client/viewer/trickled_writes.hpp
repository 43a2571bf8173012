#pragma once

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "proto/framing/stream.hpp"

namespace ov::client::viewer {

// The session's stream as the writer hands file data to it: each write goes
// in pieces of `piece_bytes`, each once little of what the stream holds
// waits for the host's acknowledgement (`SendStream::until_little_unacked`).
// A message of file data is as large as a second of a slow link; handed over
// whole, it would fill the link's queue at once, and the host's
// acknowledgements of the picture would wait behind it. A stream that takes
// bytes straight to the peer (no transport progress) is written whole.
// Writes never overlap with the stream's other writes, as the writer makes
// them.
class TrickledWrites final : public proto::SendStream {
public:
    static constexpr std::size_t piece_bytes = 8 * 1024;

    explicit TrickledWrites(std::shared_ptr<proto::SendStream> stream) : stream_(std::move(stream)) {}

    asio::awaitable<Result<void>> write_all(std::vector<std::uint8_t> bytes) override;
    asio::awaitable<Result<void>> finish() override { return stream_->finish(); }
    void reset(std::uint64_t code) override { stream_->reset(code); }
    std::shared_ptr<const proto::SendProgress> progress() const override { return stream_->progress(); }

private:
    std::shared_ptr<proto::SendStream> stream_;
};

}  // namespace ov::client::viewer
