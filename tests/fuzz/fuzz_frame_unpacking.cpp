// Feeds arbitrary bytes, as a received video frame, to the decoder's
// unpacking and then to the decoder. The input is read as: one byte whose
// low bit picks the codec and whose next bits say whether the frame is a
// keyframe and how many parameter sets follow (0-3), each set as a length
// byte and its bytes, then the frame's data. Beyond not reading out of
// bounds, unpacking that succeeds yields exactly the sets and the data's
// units, each after a start code; unpacking that fails is a decode error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/awaited_decoding.hpp"

using namespace ov::kit;

namespace {

const bool kQuiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

struct Input {
    VideoCodec codec;
    bool keyframe;
    std::vector<SharedBytes> sets;
    std::span<const std::uint8_t> data;
};

Input readInput(std::span<const std::uint8_t> bytes) {
    Input in{VideoCodec::hevc, false, {}, {}};
    if (bytes.empty()) return in;
    const std::uint8_t head = bytes[0];
    bytes = bytes.subspan(1);
    in.codec = (head & 1) != 0 ? VideoCodec::h264 : VideoCodec::hevc;
    in.keyframe = (head & 2) != 0;
    const int setCount = (head >> 2) & 3;
    for (int i = 0; i < setCount && !bytes.empty(); ++i) {
        const std::size_t length = std::min<std::size_t>(bytes[0], bytes.size() - 1);
        in.sets.emplace_back(bytes.subspan(1, length));
        bytes = bytes.subspan(1 + length);
    }
    in.data = bytes;
    return in;
}

// The units of `data` as the frame form lays them out, read independently of the code under test.
std::vector<std::span<const std::uint8_t>> expectedUnits(std::span<const std::uint8_t> data) {
    std::vector<std::span<const std::uint8_t>> units;
    while (data.size() >= 4) {
        const std::size_t length = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                                   (std::size_t{data[2]} << 8) | data[3];
        if (length == 0 || length > data.size() - 4) return {};
        units.push_back(data.subspan(4, length));
        data = data.subspan(4 + length);
    }
    if (!data.empty()) return {};
    return units;
}

void checkUnpacking(const Input& in) {
    const auto units = expectedUnits(in.data);
    bool setsUsable = true;
    for (const SharedBytes& set : in.sets) setsUsable = setsUsable && !set.empty();
    const bool valid = !units.empty() && setsUsable;
    try {
        const av::Packet packet = unpackFrame(in.sets, lengthPrefixedUnits(in.data));
        if (!valid) std::abort();
        std::span<const std::uint8_t> out(packet->data, static_cast<std::size_t>(packet->size));
        const auto expectUnit = [&](std::span<const std::uint8_t> unit) {
            static constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
            if (out.size() < 4 + unit.size() || std::memcmp(out.data(), kStartCode, 4) != 0 ||
                std::memcmp(out.data() + 4, unit.data(), unit.size()) != 0) {
                std::abort();
            }
            out = out.subspan(4 + unit.size());
        };
        for (const SharedBytes& set : in.sets) expectUnit(set.view());
        for (const auto unit : units) expectUnit(unit);
        if (!out.empty()) std::abort();
    } catch (const VideoCodecError& error) {
        if (valid || error.kind() != VideoCodecError::Kind::decode) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = readInput({data, size});
    checkUnpacking(in);

    // One decoder for the whole run, so that frames also meet a session left by earlier ones.
    static VideoDecoder decoder(VideoDecoder::kPictureMemory, std::chrono::steady_clock::now,
                                testing::kAwaitedSliceThreads);
    EncodedFrame frame;
    frame.codec = in.codec;
    frame.isKeyframe = in.keyframe;
    frame.parameterSets = in.sets;
    frame.data = SharedBytes(in.data);
    try {
        decoder.decode(frame);
    } catch (const VideoCodecError&) {
    }
    return 0;
}
