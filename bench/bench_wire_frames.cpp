// Reading large frames from memory: the framing layer, whose room for a body
// follows what has arrived, against reading the announced length at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "proto/framing/frame.hpp"
#include "testing/streams/run_to_completion.hpp"

namespace ov::proto {
namespace {

// Yields one frame over and over: each read copies from a prepared buffer,
// so what is measured is the reader's own work.
class ReplayedFrame final : public RecvStream {
public:
    explicit ReplayedFrame(std::size_t body_size) : bytes_(frame_header_size + body_size) {
        for (std::size_t i = 0; i < frame_header_size; ++i)
            bytes_[i] = static_cast<std::uint8_t>(body_size >> (8 * i));
        for (std::size_t i = frame_header_size; i < bytes_.size(); ++i)
            bytes_[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }

    void rewind() { offset_ = 0; }

    asio::awaitable<Result<bool>> read_exact(std::span<std::uint8_t> out) override {
        if (bytes_.size() - offset_ < out.size()) co_return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), out.size(), out.begin());
        offset_ += out.size();
        co_return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// The body read in one request of the announced length, its room allocated before it arrives.
asio::awaitable<Result<std::optional<std::vector<std::uint8_t>>>> read_announced_at_once(RecvStream& stream) {
    std::uint8_t header[frame_header_size];
    Result<bool> got_header = co_await stream.read_exact(header);
    if (!got_header.ok() || !*got_header) co_return Error("no length");
    std::size_t length = 0;
    for (std::size_t i = 0; i < frame_header_size; ++i) length |= std::size_t{header[i]} << (8 * i);
    std::optional<std::vector<std::uint8_t>> body(std::in_place, length);
    Result<bool> got_body = co_await stream.read_exact(*body);
    if (!got_body.ok() || !*got_body) co_return Error("no body");
    co_return body;
}

template <class Read>
void read_frames(benchmark::State& state, Read read) {
    const auto body_size = static_cast<std::size_t>(state.range(0));
    ReplayedFrame stream(body_size);
    testing::run_to_completion(
        [](benchmark::State& state, ReplayedFrame& stream, Read read) -> asio::awaitable<bool> {
            for (auto _ : state) {
                stream.rewind();
                auto body = co_await read(stream);
                if (!body.ok() || !*body) {
                    state.SkipWithError("the frame was not read");
                    break;
                }
                benchmark::DoNotOptimize((*body)->data());
            }
            co_return true;
        }(state, stream, read));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_size));
}

void read_framed(benchmark::State& state) {
    read_frames(state, [](RecvStream& stream) { return read_frame(stream); });
}

void read_announced_length_at_once(benchmark::State& state) {
    read_frames(state, read_announced_at_once);
}

// Each size read both ways one after the other, so that a busy machine
// weighs on both alike. 64 KiB is the first room a body gets; 200 kB a
// keyframe's size; 3 MiB + 1 a length between two steps of growth.
[[maybe_unused]] const bool registered = [] {
    for (std::int64_t size : {64 * 1024, 200'000, 1024 * 1024, 3 * 1024 * 1024 + 1, 4 * 1024 * 1024}) {
        benchmark::RegisterBenchmark("read_announced_length_at_once", read_announced_length_at_once)
            ->Arg(size);
        benchmark::RegisterBenchmark("read_framed", read_framed)->Arg(size);
    }
    return true;
}();

}  // namespace
}  // namespace ov::proto
