#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "proto/framing/stream.hpp"

namespace ov::testing {

// A send stream that takes writes of at most `limit` bytes and fails any
// larger one with "link down", so that small messages go and bulk data fails.
class SmallFramesOnly final : public proto::SendStream {
public:
    explicit SmallFramesOnly(std::size_t limit = 64) : limit_(limit) {}

    asio::awaitable<Result<void>> write_all(std::vector<std::uint8_t> bytes) override {
        if (bytes.size() > limit_) co_return Error("link down");
        co_return Result<void>();
    }
    asio::awaitable<Result<void>> finish() override { co_return Result<void>(); }
    void reset(std::uint64_t) override {}

private:
    std::size_t limit_;
};

}  // namespace ov::testing
