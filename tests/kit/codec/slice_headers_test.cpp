#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/slice_headers.hpp"
#include "kit/codec/video_decoder.hpp"
#include "tests/kit/support/decoder_recorder.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/frame_edits.hpp"
#include "tests/kit/support/host_encoder_settings.hpp"
#include "tests/kit/support/parameter_set_writer.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

using testing::encodeClip;
using testing::fieldsOf;
using testing::ParameterSetFields;
using testing::ueField;
using testing::withAfter;
using testing::withSequenceSet;
using testing::withUnitsInFront;
using testing::withValue;
using testing::writeParameterSet;
using Recorder = testing::DecoderRecorder;

// Far beyond what a try takes on a slow machine: a decode stuck in
// libavcodec never comes back at all.
constexpr std::chrono::seconds kTryLimit{60};

// Runs `tries` tries on a thread of their own. One that has not come back
// within kTryLimit ends the test program at once with a failure: a decoder
// stuck in libavcodec can neither return nor be let go.
void runTriesWatched(const std::string& what, int tries, const std::function<void()>& oneTry) {
    std::mutex mutex;
    std::condition_variable finishedOne;
    int finished = 0;
    std::thread worker([&] {
        for (int i = 0; i < tries; ++i) {
            oneTry();
            std::lock_guard lock(mutex);
            ++finished;
            finishedOne.notify_one();
        }
    });
    std::unique_lock lock(mutex);
    for (int i = 0; i < tries; ++i) {
        if (!finishedOne.wait_for(lock, kTryLimit, [&] { return finished > i; })) {
            std::fprintf(stderr, "%s: try %d of %d never came back from the decoder\n", what.c_str(), i + 1,
                         tries);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
    }
    lock.unlock();
    worker.join();
}

std::string describeSlice(const ParameterSetReading& reading) {
    std::string text = "refused at " + std::string(reading.refusedAt) + ":";
    for (const ParameterSetField& field : reading.fields) {
        text += " " + std::string(field.name) + "=" + std::to_string(field.value);
    }
    return text;
}

// Two frames of ours at 2560 × 1440 and at 1920 × 1080: for HEVC, coding
// tree blocks of 32 with rows in parallel (entropy_coding_sync_enabled_flag).
struct Clips {
    std::vector<testing::ClipFrame> large;
    std::vector<testing::ClipFrame> full;
};

const Clips& clipsOf(VideoCodec codec) {
    static const Clips hevc{encodeClip(VideoCodec::hevc, 2560, 1440, 3),
                            encodeClip(VideoCodec::hevc, 1920, 1080, 3)};
    static const Clips h264{encodeClip(VideoCodec::h264, 2560, 1440, 3),
                            encodeClip(VideoCodec::h264, 1920, 1080, 3)};
    return codec == VideoCodec::hevc ? hevc : h264;
}

std::vector<SharedBytes> unitsOf(const EncodedFrame& frame) {
    std::vector<SharedBytes> units;
    for (const auto unit : lengthPrefixedUnits(frame.data.view(), 64)) units.emplace_back(unit);
    return units;
}

EncodedFrame withUnits(EncodedFrame frame, const std::vector<SharedBytes>& units) {
    frame.data = SharedBytes();
    return withUnitsInFront(std::move(frame), units);
}

// Our keyframe with its sequence set announcing width × height in coding
// tree blocks of 1 << treeBlockLog2, cropped by cropRight chroma samples:
// every field one our encoders write at some size.
EncodedFrame withPicture(const EncodedFrame& key, int width, int height, int treeBlockLog2, int cropRight) {
    EncodedFrame frame = key;
    ParameterSetFields fields = fieldsOf(key.codec, key.parameterSets[1].view());
    fields = withValue(std::move(fields), "pic_width_in_luma_samples", width);
    fields = withValue(std::move(fields), "pic_height_in_luma_samples", height);
    fields = withValue(std::move(fields), "log2_diff_max_min_luma_coding_block_size", treeBlockLog2 - 4);
    fields = withValue(std::move(fields), "log2_diff_max_min_luma_transform_block_size", treeBlockLog2 - 2);
    fields = withValue(std::move(fields), "conformance_window_flag", 1);
    fields = withAfter(std::move(fields), "conformance_window_flag",
                       {ueField("conf_win_left_offset", 0), ueField("conf_win_right_offset", cropRight),
                        ueField("conf_win_top_offset", 0), ueField("conf_win_bottom_offset", 0)});
    frame.parameterSets = withSequenceSet(key.codec, key.parameterSets, writeParameterSet(key.codec, fields));
    return frame;
}

// Every slice our encoders write at every setting our hosts use, with
// keyframe requests and changes of rate, fits the sets it decodes under.
TEST(SliceHeaders, OurEncodersSlicesAreTakenAtTheSettingsOurHostsUse) {
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        for (const EncoderSettings& settings : testing::hostEncoderSettings(codec, false)) {
            SCOPED_TRACE(std::string(rawValue(codec)) + " " + std::to_string(settings.width) + "x" +
                         std::to_string(settings.height) + " at " + std::to_string(settings.fps) + " fps, " +
                         std::to_string(settings.bitrate) + " b/s");
            std::optional<SliceLayout> layout;
            for (const EncodedFrame& frame : testing::framesWritten(settings)) {
                if (frame.isKeyframe) layout = sliceLayoutOf(codec, frame.parameterSets);
                ASSERT_TRUE(layout);
                const auto units = lengthPrefixedUnits(frame.data.view(), 64);
                for (const auto unit : units) {
                    const ParameterSetReading reading = readSliceHeader(*layout, unit);
                    EXPECT_TRUE(reading.taken()) << describeSlice(reading);
                }
                EXPECT_TRUE(slicesFitLayout(*layout, units));
            }
        }
    }
}

// Keyframes whose sets are each taken but describe another picture than
// their slices, and delta frames of another picture than the sets in force:
// libavcodec's row threads wait for ever on such HEVC slices now and then.
// Each try in a fresh decoder, as a viewer's first keyframe: the frame whose
// slices do not fit is a decode error before libavcodec sees it, and what
// came before it decodes as before.
TEST(SliceHeaders, SlicesOfAnotherPictureThanTheirSetsAreRefusedAndNeverHang) {
    constexpr int kTries = 200;
    const Clips& hevc = clipsOf(VideoCodec::hevc);
    const Clips& h264 = clipsOf(VideoCodec::h264);
    struct Case {
        std::string name;
        EncodedFrame key;
        EncodedFrame refused;  // the key itself when it is refused
    };
    const EncodedFrame& large = hevc.large[0].encoded;
    const std::vector<Case> cases = {
        {"HEVC sets of 640 x 2048 in blocks of 16, our 2560 x 1440 slices", large,
         withPicture(large, 640, 2048, 4, 7)},
        {"HEVC sets of 640 x 2048 in blocks of 32, our 2560 x 1440 slices", large,
         withPicture(large, 640, 2048, 5, 7)},
        {"HEVC 2560 x 1440 keyframe, 1920 x 1080 delta frame", large, hevc.full[1].encoded},
        {"HEVC 1920 x 1080 keyframe, 2560 x 1440 delta frame", hevc.full[0].encoded, hevc.large[1].encoded},
        {"H.264 2560 x 1440 keyframe, 1920 x 1080 delta frame", h264.large[0].encoded, h264.full[1].encoded},
        {"H.264 1920 x 1080 keyframe, 2560 x 1440 delta frame", h264.full[0].encoded, h264.large[1].encoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool keyRefused = c.refused.isKeyframe;
        runTriesWatched(c.name, kTries, [&] {
            Recorder recorder;
            if (!keyRefused) {
                ASSERT_EQ(recorder.decode(c.key), std::nullopt);
            }
            EXPECT_EQ(recorder.decode(c.refused), VideoCodecError::Kind::decode);
            EXPECT_EQ(recorder.frames.size(), keyRefused ? 0u : 1u);
        });
    }
}

// Slices laid out otherwise than our encoders write them, after our own
// keyframe: refused before libavcodec sees them, and the session goes on
// with our next frame.
TEST(SliceHeaders, SlicesLaidOutOtherwiseAreRefusedAndTheSessionGoesOn) {
    struct Case {
        std::string name;
        VideoCodec codec;
        std::function<EncodedFrame(const std::vector<testing::ClipFrame>&)> frame;
    };
    const auto sliceTwice = [](const std::vector<testing::ClipFrame>& clip) {
        return withUnitsInFront(clip[1].encoded, unitsOf(clip[1].encoded));
    };
    const std::vector<Case> cases = {
        {"an HEVC slice twice", VideoCodec::hevc, sliceTwice},
        {"an HEVC slice cut short, its entry points past its data", VideoCodec::hevc,
         [](const auto& clip) {
             const SharedBytes slice = unitsOf(clip[1].encoded)[0];
             std::size_t size = slice.size() / 2;
             while (slice.view()[size - 1] == 0) --size;
             return withUnits(clip[1].encoded, {SharedBytes(slice.view().first(size))});
         }},
        {"H.264 slices twice", VideoCodec::h264, sliceTwice},
        {"H.264 slices in the other order", VideoCodec::h264,
         [](const auto& clip) {
             const auto units = unitsOf(clip[1].encoded);
             return withUnits(clip[1].encoded, {units[1], units[0]});
         }},
        {"H.264 second slice alone", VideoCodec::h264,
         [](const auto& clip) { return withUnits(clip[1].encoded, {unitsOf(clip[1].encoded)[1]}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& clip = clipsOf(c.codec).full;
        Recorder recorder;
        ASSERT_EQ(recorder.decode(clip[0].encoded), std::nullopt);
        EXPECT_EQ(recorder.decode(c.frame(clip)), VideoCodecError::Kind::decode);
        EXPECT_EQ(recorder.decode(clip[1].encoded), std::nullopt);
        EXPECT_EQ(recorder.frames.size(), 2u);
    }
}

}  // namespace
}  // namespace ov::kit
