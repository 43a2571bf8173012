// Encoding and decoding speed of bulk and small messages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "proto/messages/codec.hpp"

namespace ov::proto {
namespace {

// Byte i is (i * 31 + 7) mod 256, so the bytes run 7, 38, 69 and so on, repeating after 256. The
// content is the same in each run, so timings stay comparable.
Bytes filled(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return out;
}

// The second value, 2^32, is one more than 32 bits can hold. The payload is 65,536 bytes.
ViewerToHost file_chunk() {
    return to_host::FileChunk{7, 1ull << 32, filled(64 * 1024)};
}

// The 200,000 bytes of data outweigh the three parameter sets, 72 bytes together, so copying the
// data dominates.
HostToViewer video_frame() {
    return to_viewer::Frame{VideoFrame{.sequence = 123456,
                                       .keyframe = true,
                                       .codec = VideoCodec::Hevc,
                                       .width = 2560,
                                       .height = 1440,
                                       .parameter_sets = {filled(24), filled(40), filled(8)},
                                       .data = filled(200 * 1000),
                                       .capture_us = 1'700'000'000'000'000}};
}

// With so little to copy, the fixed cost per message is what shows.
ViewerToHost small_input() {
    return to_host::Input{input::MouseButton{MouseButton::Left, true, 0.4321f, 0.8765f, 1}};
}

template <class M>
void encode_message(benchmark::State& state, const M& message) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto encoded = encode(message);
        bytes = encoded.size();
        // Nothing reads the encoded bytes, so without these two calls the compiler could drop the
        // writes being measured.
        benchmark::DoNotOptimize(encoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

template <class M>
void decode_message(benchmark::State& state, const M& message) {
    // Encoded once before the loop, so only decoding is timed.
    const auto encoded = encode(message);
    for (auto _ : state) {
        auto decoded = decode<M>(encoded);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}

// A frame as the framing layer builds it: length header first, then the body, one buffer.
template <class M>
void encode_into_frame(benchmark::State& state, const M& message) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new buffer in each iteration, so its allocation is part of the time.
        std::vector<std::uint8_t> frame(4);
        encode_into(message, frame);
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The helper's declared return type becomes M, so decode_message asks decode for a ViewerToHost
// rather than a bare FileChunk. The message is built before the timed loop starts.
BENCHMARK_CAPTURE(encode_message, file_chunk_64k, file_chunk());
BENCHMARK_CAPTURE(decode_message, file_chunk_64k, file_chunk());
BENCHMARK_CAPTURE(encode_into_frame, file_chunk_64k, file_chunk());
BENCHMARK_CAPTURE(encode_message, video_frame_200k, video_frame());
BENCHMARK_CAPTURE(decode_message, video_frame_200k, video_frame());
BENCHMARK_CAPTURE(encode_message, input_small, small_input());
BENCHMARK_CAPTURE(decode_message, input_small, small_input());

}  // namespace
}  // namespace ov::proto
