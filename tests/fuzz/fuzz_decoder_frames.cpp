// Feeds whole frames through the viewer's video decoder, as a hostile host
// would send them, and fails when the process takes more memory than its
// limits (fuzz_decoder_frames.options), when the heap in use after an input
// is beyond what the viewers may hold (anything libavcodec keeps from frame
// to frame shows there), or when, after an input that asks for it, our
// encoder's keyframe does not show again by the second one. The frames are
// built from our encoders' own output (a short clip of each codec, made at
// start) and from what the input says: the clip's frames as they are,
// frames of units picked among the clip's, short units of any type, long
// runs of one byte or of emulation prevention bytes, SEI messages of any
// payload type and size, and sequence sets of any size, reference count and
// reorder depth; as keyframes or not, with the clip's parameter sets, with
// edited ones or with none. The input's first bit picks the codec of all its
// frames; the next say whether it ends with our keyframe and how many times
// its frames are sent again, as a host may send the same frames over and
// over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kit/codec/frame_shape.hpp"
#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/awaited_decoding.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/sequence_sets.hpp"
#include "tests/support/heap_in_use.hpp"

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
// Sending an input's frames again stops at this many bytes in all.
constexpr std::size_t kRepeatedBytes = std::size_t{128} << 20;
constexpr int kMaxRepeats = 31;
// The viewers' picture memory, small so that what they may hold is too.
constexpr std::uint64_t kViewerPictureMemory = std::uint64_t{8} << 20;
// The heap the two viewers may hold after an input beyond what was in use
// before the first, once their sessions had started: for each, its pictures, their motion
// data, libavcodec's room for the largest frame read (16 MiB) and its
// parameter sets' tables.
constexpr std::uint64_t kHeapBound = std::uint64_t{64} << 20;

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

// A number in an SEI message's header: 255 for every full 255, then the rest.
void putSeiNumber(Bytes& out, std::size_t value) {
    for (; value >= 255; value -= 255) out.push_back(0xFF);
    out.push_back(static_cast<std::uint8_t>(value));
}

// An SEI unit of one message of any payload type, its size taken from what
// is `left` of the input's share and bounded as a unit besides a slice is:
// its first bytes from the input (a user data identifier), the rest of one
// byte.
SharedBytes seiFrom(FuzzedDataProvider& in, VideoCodec codec, std::size_t& left) {
    constexpr std::size_t kLongestPayload = FrameShape::kMaxNonSliceBytes - 128;
    Bytes unit = codec == VideoCodec::h264 ? Bytes{0x06}
                 : in.ConsumeBool()        ? Bytes{0x50, 0x01}  // suffix
                                           : Bytes{0x4E, 0x01};
    // User data unregistered, which libavcodec keeps until a picture starts, or any type.
    constexpr std::size_t kUserDataUnregistered = 5;
    putSeiNumber(unit,
                 in.ConsumeBool() ? kUserDataUnregistered : in.ConsumeIntegralInRange<std::size_t>(0, 511));
    const std::size_t size = std::min(left, in.ConsumeIntegralInRange<std::size_t>(0, kLongestPayload));
    left -= size;
    putSeiNumber(unit, size);
    Bytes payload = in.ConsumeBytes<std::uint8_t>(std::min<std::size_t>(size, 16));
    payload.resize(size, in.ConsumeIntegralInRange<std::uint8_t>(1, 255));
    unit.insert(unit.end(), payload.begin(), payload.end());
    unit.push_back(0x80);
    return SharedBytes(std::move(unit));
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
    switch (in.ConsumeIntegralInRange(0, 5)) {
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
        case 4:
            return seiFrom(in, codec, left);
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
    Viewer() : decoder(kViewerPictureMemory, std::chrono::steady_clock::now, testing::kAwaitedSliceThreads) {
        decoder.setOnFrame([this](const DecodedFrame& frame) {
            ++pictures;
            shown[pictures % 2] = frame.pixelBuffer;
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
    PixelBuffer shown[2];
    std::uint64_t pictures = 0;
};

// One viewer for each codec for the whole run, as a viewer's session meets
// one host's frames after another: what one input leaves, the next meets,
// and the memory limits see it all.
Viewer* viewers = nullptr;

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
    static Viewer both[2];
    viewers = both;
    // Each viewer's session, with its threads and tables, is there before the heap is first read.
    for (const VideoCodec codec : {VideoCodec::hevc, VideoCodec::h264}) {
        if (!viewers[codec == VideoCodec::h264 ? 1 : 0].decode(clipOf(codec)[0].encoded)) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read before the first input, once libFuzzer has set itself up.
    static const std::uint64_t heapAtStart = ov::testing::heap_in_use();
    FuzzedDataProvider in(data, size);
    const VideoCodec codec = in.ConsumeBool() ? VideoCodec::h264 : VideoCodec::hevc;
    const bool endsWithKeyframe = in.ConsumeBool();
    const int repeats = in.ConsumeIntegralInRange(0, kMaxRepeats);
    Viewer& viewer = viewers[codec == VideoCodec::h264 ? 1 : 0];
    {
        std::vector<EncodedFrame> frames;
        std::size_t bytes = 1;
        std::size_t left = kLongUnitBytes;
        for (int i = 0; i < kMaxFrames && in.remaining_bytes() > 0; ++i) {
            frames.push_back(frameFrom(in, codec, left));
            bytes += frames.back().data.size();
        }
        const std::size_t passes = 1 + std::min<std::size_t>(repeats, kRepeatedBytes / bytes);
        for (std::size_t pass = 0; pass < passes; ++pass) {
            for (const EncodedFrame& frame : frames) viewer.decode(frame);
        }
    }
    if (endsWithKeyframe) {
        // Our keyframe shows again by the second one, whatever came before.
        const EncodedFrame& key = clipOf(codec)[0].encoded;
        viewer.decode(key);
        const std::uint64_t before = viewer.pictures;
        if (!viewer.decode(key) || viewer.pictures != before + 1) std::abort();
    }
    const std::uint64_t heap = ov::testing::heap_in_use();
    if (heap > heapAtStart + kHeapBound) {
        std::fprintf(stderr, "heap in use %llu bytes, %llu at start\n", static_cast<unsigned long long>(heap),
                     static_cast<unsigned long long>(heapAtStart));
        std::abort();
    }
    return 0;
}
