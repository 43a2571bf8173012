// Reads sealed frames through the in-memory stream with a fixed opener.
//
// The input describes a stream: each step either seals a plaintext with the
// matching sealer and frames it (so that frames get past the opener and their
// content reaches the decoder), or appends raw bytes (forged lengths, cut
// frames, bodies that are not authentic). Reading must never crash; when the
// stream holds only authentic frames, each read must give exactly what
// decoding the plaintext gives, a message or a skip, and then the end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"
#include "testing/streams/run_to_completion.hpp"

namespace ov::proto {
namespace {

using Bytes = std::vector<std::uint8_t>;

SecretKey fixed_key() {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(0x42);
    return SecretKey(std::span<const std::uint8_t, 32>(bytes));
}

struct Script {
    Bytes stream;
    std::vector<Bytes> plaintexts;  // of the authentic frames, in order
    bool only_authentic = true;
};

void append_frame(Bytes& stream, std::span<const std::uint8_t> body) {
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    stream.insert(stream.end(), body.begin(), body.end());
}

// Step byte below 0x80: a 2-byte length and that much plaintext, sealed.
// Otherwise: its low 7 bits count raw bytes copied as they are.
Script build(std::span<const std::uint8_t> input) {
    Script script;
    Sealer sealer(fixed_key());
    while (!input.empty()) {
        const std::uint8_t step = input[0];
        input = input.subspan(1);
        if (step < 0x80) {
            std::size_t length = 0;
            for (std::size_t i = 0; i < 2 && i < input.size(); ++i)
                length |= std::size_t{input[i]} << (8 * i);
            input = input.subspan(std::min<std::size_t>(2, input.size()));
            length = std::min(length, input.size());
            Bytes plaintext(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
            input = input.subspan(length);
            auto sealed = sealer.seal(plaintext);
            if (!sealed.ok()) std::abort();
            append_frame(script.stream, *sealed);
            script.plaintexts.push_back(std::move(plaintext));
        } else {
            const std::size_t count = std::min<std::size_t>(step & 0x7F, input.size());
            script.stream.insert(script.stream.end(), input.begin(),
                                 input.begin() + static_cast<std::ptrdiff_t>(count));
            input = input.subspan(count);
            script.only_authentic = false;
        }
    }
    return script;
}

template <class M>
asio::awaitable<int> read_all(Script script) {
    auto stream = ov::testing::finished_stream(script.stream);
    Opener opener(fixed_key());
    // Each read takes at least four bytes, so this bounds the loop.
    for (std::size_t frame = 0; frame <= script.stream.size() / 4; ++frame) {
        auto read = co_await read_sealed_tolerant<M>(*stream, opener);
        if (!script.only_authentic) {
            if (!read.ok() || std::holds_alternative<StreamEnded>(*read)) co_return 0;
            continue;
        }
        if (!read.ok()) std::abort();
        if (frame == script.plaintexts.size()) {
            if (!std::holds_alternative<StreamEnded>(*read)) std::abort();
            co_return 0;
        }
        auto expected = decode<M>(script.plaintexts[frame]);
        if (expected.ok() != std::holds_alternative<M>(*read)) std::abort();
        // Compared by encoding, which compares floats bit for bit (NaN included).
        if (expected.ok() && encode(std::get<M>(*read)) != encode(*expected)) std::abort();
        if (!expected.ok() && !std::holds_alternative<FrameSkipped>(*read)) std::abort();
    }
    std::abort();  // the stream never ended
}

}  // namespace
}  // namespace ov::proto

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ov::proto;
    if (size == 0) return 0;
    Script script = build(std::span(data + 1, size - 1));
    // The first byte picks the direction whose messages are read.
    if (data[0] & 1) {
        ov::testing::run_to_completion(read_all<ViewerToHost>(std::move(script)));
    } else {
        ov::testing::run_to_completion(read_all<HostToViewer>(std::move(script)));
    }
    return 0;
}
