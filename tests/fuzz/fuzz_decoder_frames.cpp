// Feeds whole frames through the viewer's video decoder, as a hostile host
// would send them, and fails when the process takes more memory than its
// limits (fuzz_decoder_frames.options) or when, after them, our encoder's
// keyframe does not show again by the second one. The frames are built
// from our encoders' own output (a short clip of each codec, made at start)
// and from what the input says: the clip's frames as they are, frames of
// units picked among the clip's, short units of any type, long runs of one
// byte or of emulation prevention bytes, and sequence sets of any size,
// reference count and reorder depth; as keyframes or not, with the clip's
// parameter sets, with edited ones or with none. The input's first bit
// picks the codec of all its frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/sequence_sets.hpp"

using namespace ov::kit;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMaxFrames = 8;
constexpr std::size_t kMaxUnits = 48;
// The long units of one input take at most 16 MiB together: a frame's worth
// at the highest rates, and no more, so that an input is decoded within the
// time limit on a busy machine as well.
constexpr std::size_t kLongUnitBytes = std::size_t{16} << 20;
constexpr int kLongestRunLog2 = 24;

struct Clips {
    std::vector<testing::ClipFrame> hevc;
    std::vector<testing::ClipFrame> h264;
};

const Clips* clips = nullptr;

const std::vector<testing::ClipFrame>& clipOf(VideoCodec codec) {
    return codec == VideoCodec::hevc ? clips->hevc : clips->h264;
}

// A unit of `header` then `pattern` repeated to `length` bytes or a little
// more, ending in a stop bit.
SharedBytes runUnit(Bytes header, std::span<const std::uint8_t> pattern, std::size_t length) {
    const std::size_t at = header.size();
    const std::size_t repeats = (std::max(length, at) - at + pattern.size() - 1) / pattern.size();
    header.resize(at + repeats * pattern.size());
    for (std::size_t i = at; i < header.size(); i += pattern.size()) {
        std::copy(pattern.begin(), pattern.end(), header.begin() + static_cast<std::ptrdiff_t>(i));
    }
    header.push_back(0x80);
    return SharedBytes(std::move(header));
}

// The length of a long unit, taken from what is `left` of the input's share.
std::size_t runLength(FuzzedDataProvider& in, std::size_t& left) {
    const std::size_t length =
        std::min(left, std::size_t{1} << in.ConsumeIntegralInRange(0, kLongestRunLog2));
    left -= length;
    return length;
}

Bytes nalHeader(FuzzedDataProvider& in, VideoCodec codec) {
    const auto type = in.ConsumeIntegralInRange<std::uint8_t>(0, codec == VideoCodec::hevc ? 63 : 31);
    if (codec == VideoCodec::hevc) return {static_cast<std::uint8_t>(type << 1), 0x01};
    return {static_cast<std::uint8_t>(0x60 | type)};
}

SharedBytes sequenceSetFrom(FuzzedDataProvider& in, VideoCodec codec) {
    testing::SequenceShape shape;
    shape.width = 8 * in.ConsumeIntegralInRange<std::uint32_t>(1, 2048);
    shape.height = 8 * in.ConsumeIntegralInRange<std::uint32_t>(1, 2048);
    shape.references = in.ConsumeIntegralInRange<std::uint32_t>(0, 17);
    shape.reorder = in.ConsumeIntegralInRange<std::uint32_t>(0, 17);
    shape.decodeBuffering = in.ConsumeIntegralInRange<std::uint32_t>(0, 17);
    shape.latencyIncreasePlus1 = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    shape.croppedTo16 = in.ConsumeBool();
    return testing::sequenceSet(codec, shape);
}

SharedBytes unitFrom(FuzzedDataProvider& in, VideoCodec codec, std::size_t& left) {
    const auto& clip = clipOf(codec);
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: {  // one of the clip's units or sets
            const EncodedFrame& frame =
                clip[in.ConsumeIntegralInRange<std::size_t>(0, clip.size() - 1)].encoded;
            std::vector<SharedBytes> units(frame.parameterSets);
            for (const auto unit : lengthPrefixedUnits(frame.data.view())) units.emplace_back(unit);
            return units[in.ConsumeIntegralInRange<std::size_t>(0, units.size() - 1)];
        }
        case 1: {  // a short unit of any type
            Bytes unit = nalHeader(in, codec);
            const Bytes body = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
            unit.insert(unit.end(), body.begin(), body.end());
            return SharedBytes(std::move(unit));
        }
        case 2: {  // a long run of one byte
            const Bytes header = nalHeader(in, codec);
            const std::uint8_t fill[] = {in.ConsumeIntegralInRange<std::uint8_t>(1, 255)};
            return runUnit(header, fill, runLength(in, left));
        }
        case 3: {  // a long run of emulation prevention
            static constexpr std::uint8_t kEscape[] = {0, 0, 3};
            return runUnit(nalHeader(in, codec), kEscape, runLength(in, left));
        }
        default:
            return sequenceSetFrom(in, codec);
    }
}

EncodedFrame frameFrom(FuzzedDataProvider& in, VideoCodec codec, std::size_t& left) {
    const auto& clip = clipOf(codec);
    EncodedFrame frame = clip[in.ConsumeIntegralInRange<std::size_t>(0, clip.size() - 1)].encoded;
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:  // as our encoder made it
            return frame;
        case 1:  // our keyframe with another sequence set
            frame = clip[0].encoded;
            frame.parameterSets =
                testing::withSequenceSet(codec, frame.parameterSets, sequenceSetFrom(in, codec));
            return frame;
        default: {  // units of the input's choice, in front of the frame's own or alone
            std::vector<SharedBytes> units;
            const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, kMaxUnits);
            for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
                units.push_back(unitFrom(in, codec, left));
            }
            if (in.ConsumeBool()) frame.data = SharedBytes();
            frame = testing::withUnitsInFront(frame, units);
            frame.isKeyframe = in.ConsumeBool();
            if (!frame.isKeyframe || in.ConsumeBool()) frame.parameterSets.clear();
            if (frame.isKeyframe && !frame.parameterSets.empty() && in.ConsumeBool()) {
                frame.parameterSets.push_back(unitFrom(in, codec, left));
            }
            return frame;
        }
    }
}

// A decoder whose two newest pictures are held, as the display holds them.
struct Viewer {
    Viewer() {
        decoder.setOnFrame([this](const DecodedFrame& frame) {
            ++pictures;
            shown[pictures % 2] = frame;
        });
    }

    bool decode(const EncodedFrame& frame) {
        try {
            decoder.decode(frame);
            return true;
        } catch (const VideoCodecError&) {
            return false;
        }
    }

    VideoDecoder decoder;
    DecodedFrame shown[2];
    std::uint64_t pictures = 0;
};

}  // namespace

// Freed memory AddressSanitizer keeps back to catch late uses counts in the
// resident size: kept small, so that the limit measures the decoder.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32";
}

// The clips are made before the first input: the encoders' threads and
// tables belong to the whole run, not to one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    static const Clips made{testing::encodeClip(VideoCodec::hevc, 256, 144, 4),
                            testing::encodeClip(VideoCodec::h264, 256, 144, 4)};
    clips = &made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // One viewer for each codec for the whole run, as a viewer's session
    // meets one host's frames after another: what one input leaves, the next
    // meets, and the memory limits see it all.
    static Viewer viewers[2];
    const VideoCodec codec = in.ConsumeBool() ? VideoCodec::h264 : VideoCodec::hevc;
    Viewer& viewer = viewers[codec == VideoCodec::h264 ? 1 : 0];
    std::size_t left = kLongUnitBytes;
    for (int i = 0; i < kMaxFrames && in.remaining_bytes() > 0; ++i)
        viewer.decode(frameFrom(in, codec, left));
    // Our keyframe shows again by the second one, whatever came before.
    const EncodedFrame& key = clipOf(codec)[0].encoded;
    viewer.decode(key);
    const std::uint64_t before = viewer.pictures;
    if (!viewer.decode(key) || viewer.pictures != before + 1) std::abort();
    return 0;
}
