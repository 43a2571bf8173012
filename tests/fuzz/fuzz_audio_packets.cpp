// Feeds the host's audio packets, as a hostile host would send them, to the
// viewer's playback (without a sound device). The input is read as packets:
// a byte whose value moves the sequence number (0-3 steps ahead, or back, or
// far away), a length byte and that many bytes of the packet. Beyond not
// crashing, the buffered sound never passes the jitter buffer's limit,
// whatever the packets' durations and however many arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "client/audio/playback.hpp"

using namespace ov::client::audio;

namespace {

std::uint32_t nextSequence(std::uint32_t seq, std::uint8_t step) {
    if (step < 0xF0) return seq + step % 5;
    if (step < 0xF8) return seq - (step & 7);
    return seq + (std::uint32_t{step} << 24);
}

Playback silentPlayback() {
    auto decoder = make_opus_decoder();
    if (!decoder.ok()) std::abort();
    return Playback(std::move(*decoder), std::make_shared<Jitter>(), std::nullopt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One playback for the whole run, as a viewer's session meets one packet
    // after another: what one input leaves buffered, the next meets.
    static Playback playback = silentPlayback();
    std::span<const std::uint8_t> input(data, size);
    std::uint32_t seq = 0;
    while (input.size() >= 2) {
        seq = nextSequence(seq, input[0]);
        const std::size_t length = std::min<std::size_t>(input[1], input.size() - 2);
        (void)playback.packet(seq, input.subspan(2, length));
        input = input.subspan(2 + length);
        if (playback.jitter()->size() > Jitter::trim_limit) std::abort();
    }
    return 0;
}
