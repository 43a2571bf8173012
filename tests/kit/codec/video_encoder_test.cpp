/*
 * Runs the video encoder on generated pictures in H.264 and HEVC and judges what comes out three
 * ways: by the types of its units, by decoding it again and comparing luma, and by adding up its
 * bytes against the bitrate. Most tests go through a harness that hands over one picture and
 * blocks until a callback has stored a frame or an error under a shared mutex, so results come
 * back in step with the pictures. Tests that need other settings or a capture of another format
 * build their own encoder and wait on a promise.
 */
#include "kit/codec/video_encoder.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

#include "kit/capture/synthetic_source.hpp"
#include "kit/codec/nal_units.hpp"
#include "tests/kit/support/test_decoder.hpp"

namespace ov::kit {
namespace {

constexpr std::int64_t kBitrate = 12'000'000;

// The encoders' statistics at close would bury a failure's message.
const bool kQuietLibraries = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// Reads the type from the first header byte, so the unit must not be empty. HEVC keeps six bits
// above the lowest one, H.264 the low five: 0x26 gives 19 in HEVC, 0x65 gives 5 in H.264.
int nalType(VideoCodec codec, std::span<const std::uint8_t> nal) {
    return codec == VideoCodec::hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
}

// Looks at the first unit only. Types 19 and 20 are HEVC's two IDR slice types and 5 is H.264's;
// data that is not a proper chain of lengths counts as no IDR.
bool isIdr(VideoCodec codec, const EncodedFrame& frame) {
    const auto units = testing::lengthPrefixedUnits(frame.data);
    if (!units || units->empty()) return false;
    const int type = nalType(codec, units->front());
    return codec == VideoCodec::hevc ? type == 19 || type == 20 : type == 5;
}

// An encoder on the synthetic 1080p picture, fed one frame at a time.
class Harness {
public:
    explicit Harness(VideoCodec codec, std::int64_t bitrate = kBitrate)
        : encoder_({codec, 1920, 1080, 30, bitrate, 10.0}), source_(1920, 1080, 30) {
        encoder_.setOnFrame([this](const EncodedFrame& frame) {
            std::lock_guard lock(mutex_);
            frames_.push_back(frame);
            changed_.notify_all();
        });
        encoder_.setOnError([this](const VideoCodecError& error) {
            std::lock_guard lock(mutex_);
            errors_.push_back(error.description());
            changed_.notify_all();
        });
    }

    VideoEncoder& encoder() { return encoder_; }

    // Submits the next picture as the host pipeline does (never a third frame
    // in flight) and waits for its compressed frame.
    EncodedFrame next(CapturedFrame* captured = nullptr) {
        auto frame = source_.makeFrame();
        EXPECT_LT(encoder_.framesInFlight(), 2);
        std::unique_lock lock(mutex_);
        // Counted before the picture is handed over: a result that arrives before the wait begins
        // still makes the sum larger, and the wait returns at once.
        const std::size_t before = frames_.size() + errors_.size();
        // The callbacks take this same mutex, so holding it across encode() would deadlock if the
        // encoder delivered from within the call or waited there for a delivery.
        lock.unlock();
        encoder_.encode(*frame);
        lock.lock();
        // An error counts as a result too, otherwise a failed picture would leave the test waiting
        // for good.
        changed_.wait(lock, [&] { return frames_.size() + errors_.size() > before; });
        // The message is evaluated only when the check fails, so front() is not reached on an
        // empty list. Errors are not cleared, so one error fails each later call as well.
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        if (captured) *captured = *frame;
        return frames_.empty() ? EncodedFrame{} : frames_.back();
    }

private:
    VideoEncoder encoder_;
    SyntheticSource source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EncodedFrame> frames_;
    std::vector<std::string> errors_;
};

class VideoEncoderTest : public ::testing::TestWithParam<VideoCodec> {};

TEST_P(VideoEncoderTest, FramesCarryLengthPrefixedUnitsAndSetsOnKeyframesOnly) {
    const VideoCodec codec = GetParam();
    Harness h(codec);
    // In the order they must appear: video, sequence and picture sets for HEVC, sequence and
    // picture sets for H.264.
    std::vector<int> expectedSets = codec == VideoCodec::hevc ? std::vector{32, 33, 34} : std::vector{7, 8};
    for (std::uint64_t i = 1; i <= 8; ++i) {
        const EncodedFrame f = h.next();
        EXPECT_EQ(f.sequence, i);
        EXPECT_EQ(f.codec, codec);
        EXPECT_EQ(f.width, 1920);
        EXPECT_EQ(f.height, 1080);
        EXPECT_EQ(f.isKeyframe, i == 1) << i;
        EXPECT_LE(f.arrivalTime, f.encodedTime);
        std::vector<int> setTypes;
        for (const SharedBytes& set : f.parameterSets) setTypes.push_back(nalType(codec, set.view()));
        EXPECT_EQ(setTypes, i == 1 ? expectedSets : std::vector<int>{}) << i;
        const auto units = testing::lengthPrefixedUnits(f.data);
        ASSERT_TRUE(units) << "frame " << i << " is not an exact chain of 4-byte lengths";
        // Slices only, of the kinds the viewer's decoder takes in a frame.
        for (const auto nal : *units) {
            EXPECT_TRUE(isSliceOurHostsSend(codec, nal, f.isKeyframe))
                << "frame " << i << " type " << nalType(codec, nal);
        }
        if (f.isKeyframe) {
            EXPECT_TRUE(isSetListOurHostsSend(codec, f.parameterSets)) << i;
        }
    }
    EXPECT_EQ(h.encoder().framesInFlight(), 0);
}

TEST_P(VideoEncoderTest, RequestedKeyframeIsAnIdrThatDecodesAlone) {
    const VideoCodec codec = GetParam();
    Harness h(codec);
    // Moves past the opening keyframe, so that the next one can only come from the request.
    for (int i = 0; i < 5; ++i) h.next();
    h.encoder().requestKeyframe();
    h.encoder().requestKeyframe();  // two requests, one keyframe
    CapturedFrame source;
    const EncodedFrame key = h.next(&source);
    EXPECT_TRUE(key.isKeyframe);
    EXPECT_TRUE(isIdr(codec, key));
    EXPECT_FALSE(h.next().isKeyframe);

    // A decoder that has seen nothing else holds no reference pictures, so a good picture here
    // shows that the keyframe and its sets suffice.
    testing::TestDecoder fresh(codec);
    const av::Frame picture = fresh.decode(key);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1920);
    EXPECT_EQ(picture->height, 1080);
    EXPECT_GE(testing::lumaPsnr(source.pixelBuffer, *picture), 35.0);
}

TEST_P(VideoEncoderTest, PictureDecodesAbove35dB) {
    const VideoCodec codec = GetParam();
    Harness h(codec);
    testing::TestDecoder decoder(codec);
    for (int i = 0; i < 30; ++i) {
        CapturedFrame source;
        const EncodedFrame f = h.next(&source);
        const av::Frame picture = decoder.decode(f);
        ASSERT_TRUE(picture) << "frame " << i;
        // Each frame is decoded, since later ones may refer to it, but only frames 4, 9 and so on
        // to 29 are measured.
        if (i % 5 == 4) {
            EXPECT_GE(testing::lumaPsnr(source.pixelBuffer, *picture), 35.0) << "frame " << i;
        }
    }
}

TEST_P(VideoEncoderTest, NewBitrateTakesEffectWhileRunning) {
    const VideoCodec codec = GetParam();
    Harness h(codec, 2'000'000);
    // Thirty frames are one second at the harness's 30 frames a second, so the sum times 8 is a
    // bitrate.
    const auto secondOfBytes = [&] {
        double sum = 0;
        for (int i = 0; i < 30; ++i) sum += static_cast<double>(h.next().byteCount());
        return sum;
    };
    // The first second holds the opening keyframe and is left out of the comparison.
    secondOfBytes();
    const double before = secondOfBytes();
    h.encoder().setBitrate(500'000);
    // The first frame after the change stays out of the second sum. Two seconds of 30 frames came
    // before it, hence sequence 61.
    const EncodedFrame first = h.next();
    EXPECT_EQ(first.sequence, 61u);  // the sequence goes on
    const double after = secondOfBytes();
    // The limit is 750,000 bits, or 93,750 bytes, for the second.
    EXPECT_LT(after * 8, 1.5 * 500'000);
    EXPECT_LT(after, before / 2);
    // settings() still reports the rate the encoder was opened with.
    EXPECT_EQ(h.encoder().settings().bitrate, 2'000'000);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoEncoderTest, ::testing::Values(VideoCodec::h264, VideoCodec::hevc),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

struct RateCase {
    VideoCodec codec;
    std::int64_t bitrate;
    // Whether the picture needs the whole rate. At 12 Mb/s libx264 reaches its
    // finest quantiser on the synthetic picture with bits to spare, and
    // padding the stream to the target would only waste the link.
    bool rateBound;
};

class VideoEncoderRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(VideoEncoderRateTest, TenSecondsMeetTheTargetAndTheCap) {
    const RateCase c = GetParam();
    Harness h(c.codec, c.bitrate);
    std::vector<std::size_t> bytes;
    // 300 frames at 30 a second make the ten seconds that the average is divided by.
    for (int i = 0; i < 300; ++i) bytes.push_back(h.next().byteCount());
    double total = 0;
    for (const std::size_t b : bytes) total += static_cast<double>(b);
    const double averageBps = total * 8 / 10.0;
    const auto target = static_cast<double>(c.bitrate);
    EXPECT_LE(averageBps, 1.2 * target);
    if (c.rateBound) {
        EXPECT_GE(averageBps, 0.8 * target);
    }
    // The window slides one frame at a time, 271 positions in all, so a burst across a second's
    // boundary is caught too. At 12 Mb/s a window may hold 18 million bits.
    for (std::size_t start = 0; start + 30 <= bytes.size(); ++start) {
        double window = 0;
        for (std::size_t i = start; i < start + 30; ++i) window += static_cast<double>(bytes[i]);
        ASSERT_LE(window * 8, 1.5 * target) << "one second from frame " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, VideoEncoderRateTest,
                         ::testing::Values(RateCase{VideoCodec::hevc, 12'000'000, true},
                                           RateCase{VideoCodec::h264, 12'000'000, false},
                                           RateCase{VideoCodec::h264, 3'000'000, true}),
                         [](const auto& info) {
                             // Names must be unique within the suite; the rate tells the two H.264
                             // cases apart, as 12M and 3M.
                             return std::string(rawValue(info.param.codec)) + "_" +
                                    std::to_string(info.param.bitrate / 1'000'000) + "M";
                         });

TEST(VideoEncoderDeathTest, DestroyedFromItsOwnCallbackAborts) {
    // This style runs the test program anew for the child instead of going on from a bare fork,
    // which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto destroyFromCallback = [] {
        auto encoder =
            std::make_unique<VideoEncoder>(EncoderSettings{VideoCodec::h264, 64, 64, 30, 1'000'000, 10.0});
        std::promise<void> destroyed;
        encoder->setOnFrame([&](const EncodedFrame&) {
            // The destructor runs while the callback is still on the stack, and the abort is
            // expected here. The promise is fulfilled only if it does not come.
            encoder.reset();
            destroyed.set_value();
        });
        SyntheticSource source(64, 64, 30);
        encoder->encode(*source.makeFrame());
        // Keeps the locals that the callback refers to alive while it works, and gives up after 20
        // seconds if no callback comes.
        destroyed.get_future().wait_for(std::chrono::seconds(20));
    };
    EXPECT_DEATH(destroyFromCallback(), "video encoder destroyed from its own callback");
}

TEST(VideoEncoder, UnopenableSettingsThrowSessionCreation) {
    try {
        VideoEncoder encoder({VideoCodec::h264, 0, 0, 30, kBitrate, 10.0});
        FAIL() << "an encoder without pixels opened";
    } catch (const VideoCodecError& error) {
        EXPECT_EQ(error.kind(), VideoCodecError::Kind::sessionCreation);
        EXPECT_LT(error.status(), 0);
    }
}

TEST(VideoEncoder, UnconvertibleImageIsReportedAndForcesAKeyframe) {
    Harness h(VideoCodec::h264);
    h.next();
    h.next();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> errors;
    // Takes the place of the harness's own handler, so this expected error does not land in its
    // list and fail the next() below.
    h.encoder().setOnError([&](const VideoCodecError& error) {
        std::lock_guard lock(mutex);
        errors.push_back(error.description());
        changed.notify_all();
    });
    h.encoder().encode(CapturedFrame{});  // no pixels
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !errors.empty(); });
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(errors.front().rfind("Error al codificar (", 0), 0u);
    EXPECT_EQ(h.encoder().framesInFlight(), 0);
    const EncodedFrame after = h.next();
    // The failed picture used up number 3 after frames 1 and 2.
    EXPECT_EQ(after.sequence, 4u);
    EXPECT_TRUE(after.isKeyframe);
}

TEST(VideoEncoder, ConvertsBgraCapturesToVideoRangeLuma) {
    // A flat BGRA picture, as the X11 capture delivers it.
    struct Case {
        std::uint8_t grey;
        int luma;  // 16 + 219 × grey / 255
    };
    // For 128: 16 + 219 × 128 / 255 = 125.9, so 126. The ends map to 16 and 235, the limits of
    // video range.
    const Case cases[] = {{0, 16}, {128, 126}, {255, 235}};
    for (const Case& c : cases) {
        VideoEncoder encoder({VideoCodec::h264, 320, 240, 30, 2'000'000, 10.0});
        std::promise<EncodedFrame> encoded;
        encoder.setOnFrame([&](const EncodedFrame& frame) { encoded.set_value(frame); });
        const PixelBuffer bgra = PixelBuffer::allocate(PixelFormat::bgra, 320, 240);
        // Filled row by row because the stride may be larger than the 1280 bytes of pixels.
        for (int r = 0; r < 240; ++r) std::memset(bgra.mutablePlane(0) + r * bgra.stride(0), c.grey, 320 * 4);
        encoder.encode({bgra, 0, 0});
        testing::TestDecoder decoder(VideoCodec::h264);
        const av::Frame picture = decoder.decode(encoded.get_future().get());
        ASSERT_TRUE(picture);
        // Samples the middle of the picture, row 120 and column 160; the margin of 2 allows for
        // rounding and coding loss.
        EXPECT_NEAR(picture->data[0][120 * picture->linesize[0] + 160], c.luma, 2) << int(c.grey);
    }
}

}  // namespace
}  // namespace ov::kit
