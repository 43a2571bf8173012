// Feeds our own frames of several sizes through the viewer's video decoder
// under parameter sets that describe another picture: the input gives the
// sequence set a size, coding tree blocks (HEVC), cropping, and the picture
// set rows in parallel or not (HEVC entropy_coding_sync_enabled_flag), each
// written field by field into our own keyframe's sets; then the keyframe's
// slices, or another clip's, and a delta frame of the clip or of another go
// through a fresh decoder, as a viewer's first keyframe. Fails on a crash,
// on a decode that never returns (libFuzzer's time limit per input), or
// when the process takes more memory than its limits
// (fuzz_slice_geometry.options).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/awaited_decoding.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/parameter_set_writer.hpp"

using namespace ov::kit;
using testing::ParameterSetFields;

namespace {

// The pictures of the viewer's decoder: far more than the sizes below need.
constexpr std::uint64_t kViewerPictureMemory = std::uint64_t{128} << 20;
// Sides announced, in samples: up to this many blocks of 16.
constexpr int kMaxSideBlocks = 128;

struct Clip {
    VideoCodec codec;
    std::vector<testing::ClipFrame> frames;  // a keyframe, then delta frames
};

const std::vector<Clip>* clips = nullptr;

// Our sizes with rows of several lengths and counts, cropped and not: HEVC
// in coding tree blocks of 16 and of 32, rows in parallel and not; H.264 in
// one slice and in two.
std::vector<Clip> makeClips() {
    struct Size {
        int width;
        int height;
    };
    constexpr Size kSizes[] = {{64, 48}, {200, 120}, {642, 362}, {1280, 720}};
    std::vector<Clip> made;
    for (const VideoCodec codec : {VideoCodec::hevc, VideoCodec::h264}) {
        for (const Size size : kSizes)
            made.push_back({codec, testing::encodeClip(codec, size.width, size.height, 3)});
    }
    return made;
}

// `fields` with the field `flag` on and `offsets` after it, as the input gives them.
ParameterSetFields withCropping(ParameterSetFields fields, std::string_view flag,
                                const std::string_view (&names)[4], FuzzedDataProvider& in) {
    ParameterSetFields offsets;
    for (const std::string_view name : names) {
        const bool cropped =
            name.find("right") != std::string_view::npos || name.find("bottom") != std::string_view::npos;
        offsets.push_back(testing::ueField(name, cropped ? in.ConsumeIntegralInRange(0, 7) : 0));
    }
    bool on = false;
    for (ParameterSetField& field : fields) {
        if (field.name == flag) on = field.value != 0;
    }
    if (!on) return testing::withAfter(testing::withValue(std::move(fields), flag, 1), flag, offsets);
    for (const ParameterSetField& offset : offsets)
        fields = testing::withValue(std::move(fields), offset.name, offset.value);
    return fields;
}

// The keyframe's sets describing the picture the input gives.
std::vector<SharedBytes> setsFor(const EncodedFrame& key, FuzzedDataProvider& in) {
    const VideoCodec codec = key.codec;
    std::vector<SharedBytes> sets = key.parameterSets;
    const bool hevc = codec == VideoCodec::hevc;
    const std::size_t sequence = hevc ? 1 : 0;
    ParameterSetFields fields = testing::fieldsOf(codec, sets[sequence].view());
    const int columns = in.ConsumeIntegralInRange(1, kMaxSideBlocks);
    const int rows = in.ConsumeIntegralInRange(1, kMaxSideBlocks);
    if (hevc) {
        const int treeBlockLog2 = in.ConsumeBool() ? 5 : 4;
        fields = testing::withValue(std::move(fields), "pic_width_in_luma_samples", columns * 16);
        fields = testing::withValue(std::move(fields), "pic_height_in_luma_samples", rows * 16);
        fields = testing::withValue(std::move(fields), "log2_diff_max_min_luma_coding_block_size",
                                    treeBlockLog2 - 4);
        fields = testing::withValue(std::move(fields), "log2_diff_max_min_luma_transform_block_size",
                                    treeBlockLog2 - 2);
        fields = withCropping(std::move(fields), "conformance_window_flag",
                              {"conf_win_left_offset", "conf_win_right_offset", "conf_win_top_offset",
                               "conf_win_bottom_offset"},
                              in);
        ParameterSetFields picture = testing::fieldsOf(codec, sets[2].view());
        picture = testing::withValue(std::move(picture), "entropy_coding_sync_enabled_flag",
                                     in.ConsumeBool() ? 1 : 0);
        sets[2] = testing::writeParameterSet(codec, picture);
    } else {
        fields = testing::withValue(std::move(fields), "pic_width_in_mbs_minus1", columns - 1);
        fields = testing::withValue(std::move(fields), "pic_height_in_map_units_minus1", rows - 1);
        fields = withCropping(std::move(fields), "frame_cropping_flag",
                              {"frame_crop_left_offset", "frame_crop_right_offset", "frame_crop_top_offset",
                               "frame_crop_bottom_offset"},
                              in);
    }
    sets[sequence] = testing::writeParameterSet(codec, fields);
    return sets;
}

// One of the clips of `codec`, as the input picks it.
const Clip& clipOf(VideoCodec codec, FuzzedDataProvider& in) {
    std::vector<const Clip*> ofCodec;
    for (const Clip& clip : *clips) {
        if (clip.codec == codec) ofCodec.push_back(&clip);
    }
    return *ofCodec[in.ConsumeIntegralInRange<std::size_t>(0, ofCodec.size() - 1)];
}

}  // namespace

// The clips are made before the first input: the encoders' threads and
// tables belong to the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    static const std::vector<Clip> made = makeClips();
    clips = &made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const VideoCodec codec = in.ConsumeBool() ? VideoCodec::hevc : VideoCodec::h264;
    const Clip& sets = clipOf(codec, in);
    const Clip& slices = clipOf(codec, in);
    const Clip& deltas = clipOf(codec, in);
    EncodedFrame key = slices.frames[0].encoded;
    key.parameterSets =
        in.ConsumeBool() ? setsFor(sets.frames[0].encoded, in) : sets.frames[0].encoded.parameterSets;
    VideoDecoder decoder(kViewerPictureMemory, std::chrono::steady_clock::now, testing::kAwaitedSliceThreads);
    for (const EncodedFrame& frame : {key, deltas.frames[1].encoded, deltas.frames[2].encoded}) {
        try {
            decoder.decode(frame);
        } catch (const VideoCodecError&) {
        }
    }
    return 0;
}
