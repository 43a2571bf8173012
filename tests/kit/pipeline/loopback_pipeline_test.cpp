#include "kit/pipeline/loopback_pipeline.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/frames/host_clock.hpp"
#include "tests/kit/support/x_client.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;  // for what must come; generous for a loaded machine

// Items one thread adds and a test waits for.
template <typename T>
class Inbox {
public:
    void add(const T& item) {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        changed_.notify_all();
    }
    bool waitFor(std::size_t n) {
        return waitUntil([&](const std::vector<T>& items) { return items.size() >= n; });
    }
    template <typename Predicate>
    bool waitUntil(Predicate done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return done(items_); });
    }
    std::vector<T> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> items_;
};

// What the stand-in encoders of one test did, and how they behave.
struct FakeEncoderLog {
    std::mutex mutex;
    std::vector<EncoderSettings> made;
    int inFlight = 0;
    int maxInFlight = 0;
    int offered = 0;  // frames the pipeline looked at the count for: each one it encoded or dropped
    int keyframeRequests = 0;
    std::vector<std::int64_t> bitrates;
    std::function<void()> onKeyframeRequest;  // runs after the request is counted, without the lock
    std::thread::id destroyedOn;              // of the last encoder destroyed
    // When valid, encoders made from now on take no frame before it is ready:
    // the source's queue waits in encode(), so nothing is encoded or dropped meanwhile.
    std::shared_future<void> takeFrames;
    // When valid, frames handed over from now on stay inside the encoder until it is ready.
    std::shared_future<void> holdFrames;
    // The colour of the top left pixel of each frame handed over, by sequence number from 1.
    std::vector<std::uint32_t> firstPixels;
    // How long each frame takes, and what comes out for frame number `sequence`.
    std::chrono::milliseconds delay{0};
    std::function<EncodedFrame(std::uint64_t sequence)> output = [](std::uint64_t sequence) {
        EncodedFrame frame;
        frame.sequence = sequence;
        frame.data = SharedBytes(std::vector<std::uint8_t>{0, 0, 0, 1, 0x41});
        return frame;
    };
};

// An encoder with chosen timing and output: one frame at a time on its own queue.
class FakeEncoder final : public FrameEncoder {
public:
    FakeEncoder(const EncoderSettings& settings, std::shared_ptr<FakeEncoderLog> log,
                std::shared_future<void> takeFrames)
        : settings_(settings), log_(std::move(log)), takeFrames_(std::move(takeFrames)) {}
    ~FakeEncoder() override {
        queue_.stop();
        std::lock_guard lock(log_->mutex);
        log_->destroyedOn = std::this_thread::get_id();
    }

    void setOnFrame(std::function<void(const EncodedFrame&)> onFrame) override {
        std::lock_guard lock(log_->mutex);
        onFrame_ = std::move(onFrame);
    }
    void setOnError(std::function<void(const VideoCodecError&)>) override {}

    void encode(const CapturedFrame& captured) override {
        if (takeFrames_.valid()) takeFrames_.wait();
        std::uint64_t sequence = 0;
        std::chrono::milliseconds delay{};
        std::shared_future<void> hold;
        {
            std::lock_guard lock(log_->mutex);
            log_->maxInFlight = std::max(log_->maxInFlight, ++log_->inFlight);
            sequence = ++sequence_;
            delay = log_->delay;
            hold = log_->holdFrames;
            log_->firstPixels.push_back(firstPixel(captured.pixelBuffer));
        }
        queue_.async([this, captured, sequence, delay, hold] {
            if (hold.valid()) hold.wait();
            std::this_thread::sleep_for(delay);  // the slowness under test
            EncodedFrame frame = log_->output(sequence);
            frame.width = settings_.width;
            frame.height = settings_.height;
            frame.captureTime = captured.displayTime;
            frame.arrivalTime = captured.arrivalTime;
            frame.encodedTime = HostClock::now();
            std::function<void(const EncodedFrame&)> onFrame;
            {
                std::lock_guard lock(log_->mutex);
                --log_->inFlight;
                onFrame = onFrame_;
            }
            if (onFrame) onFrame(frame);
        });
    }
    int framesInFlight() const override {
        std::lock_guard lock(log_->mutex);
        ++log_->offered;
        return log_->inFlight;
    }
    void requestKeyframe() override {
        std::function<void()> onKeyframeRequest;
        {
            std::lock_guard lock(log_->mutex);
            ++log_->keyframeRequests;
            onKeyframeRequest = log_->onKeyframeRequest;
        }
        if (onKeyframeRequest) onKeyframeRequest();
    }
    void setBitrate(std::int64_t bitsPerSecond) override {
        std::lock_guard lock(log_->mutex);
        log_->bitrates.push_back(bitsPerSecond);
    }
    bool lowLatency() const override { return true; }
    bool hardwareAccelerated() const override { return false; }

private:
    // As 0xRRGGBB for a BGRA picture.
    static std::uint32_t firstPixel(const PixelBuffer& picture) {
        const std::uint8_t* p = picture.plane(0);
        return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }

    const EncoderSettings settings_;
    std::shared_ptr<FakeEncoderLog> log_;
    const std::shared_future<void> takeFrames_;
    std::uint64_t sequence_ = 0;
    std::function<void(const EncodedFrame&)> onFrame_;
    SerialQueue queue_{"fake.encode"};
};

EncoderFactory fakeEncoders(const std::shared_ptr<FakeEncoderLog>& log) {
    return [log](const EncoderSettings& settings) -> std::unique_ptr<FrameEncoder> {
        std::shared_future<void> takeFrames;
        {
            std::lock_guard lock(log->mutex);
            log->made.push_back(settings);
            takeFrames = log->takeFrames;
        }
        return std::make_unique<FakeEncoder>(settings, log, std::move(takeFrames));
    };
}

// Holds the frames of a stand-in encoder (FakeEncoderLog::holdFrames) until
// opened; opened at the latest when it goes, so that no encoder waits for ever.
class FrameGate {
public:
    ~FrameGate() { open(); }
    std::shared_future<void> opened() const { return opened_; }
    void open() {
        std::call_once(once_, [this] { promise_.set_value(); });
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
    std::once_flag once_;
};

// Whether `done` comes true within kWait, asked every few milliseconds.
template <typename Predicate>
bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

PipelineSettings synthetic(std::int32_t width, std::int32_t height, std::int64_t fps,
                           VideoCodec codec = VideoCodec::h264) {
    return PipelineSettings{SyntheticSettings{width, height, fps}, codec, 8'000'000};
}

// As the host service runs it: local decoding off, every frame sent on. The
// encoder's first keyframe takes a few frame times while it sets itself up,
// so drops are looked for from the 46th frame on, when the drops of the
// first half second have left the statistics' one-second window. A machine
// too busy to encode in time is told apart from a pipeline that drops
// without cause: a drop needs a frame that spent two frame times inside
// the encoder.
TEST(LoopbackPipeline, Holds1080p30WithLibx264WithoutDrops) {
    constexpr std::uint64_t kSteadyFrom = 46;
    constexpr double kTwoFramesMs = 2 * 1000.0 / 30 - 5;  // less the timer's jitter
    Inbox<EncodedFrame> encoded;
    std::atomic<std::int64_t> mostDropped{0};  // drops stay in a snapshot for a second: none is missed
    LoopbackPipeline pipeline;                 // after what its callbacks use: destroyed first, it stops them
    pipeline.setDecodeLocally(false);
    pipeline.setOnEncoded([&](const EncodedFrame& frame) {
        if (frame.sequence >= kSteadyFrom) {
            const std::int64_t dropped = pipeline.stats().snapshot(HostClock::now()).dropped;
            if (dropped > mostDropped.load()) mostDropped.store(dropped);
        }
        encoded.add(frame);
    });
    pipeline.start(synthetic(1920, 1080, 30));
    EXPECT_TRUE(pipeline.encoderLowLatency());
    EXPECT_FALSE(pipeline.encoderHardware());

    ASSERT_TRUE(encoded.waitFor(105));  // the last two of three and a half seconds are measured
    pipeline.stop();

    const StatsSnapshot snapshot = pipeline.stats().snapshot(HostClock::now());
    EXPECT_EQ(snapshot.width, 1920);
    EXPECT_EQ(snapshot.height, 1080);
    EXPECT_EQ(snapshot.decode, LatencySummary::zero());
    const auto frames = encoded.items();
    double slowestMs = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].sequence, i + 1);
        if (frames[i].sequence + 30 >= kSteadyFrom) {  // within a second of the measured span
            slowestMs =
                std::max(slowestMs, HostClock::milliseconds(frames[i].arrivalTime, frames[i].encodedTime));
        }
    }
    EXPECT_TRUE(frames.front().isKeyframe);
    if (mostDropped.load() > 0) {
        ASSERT_GE(slowestMs, kTwoFramesMs)
            << mostDropped.load() << " frames dropped while the encoder kept up";
        GTEST_SKIP() << "this machine could not encode 1080p30 in time (slowest frame " << slowestMs
                     << " ms, " << mostDropped.load() << " dropped)";
    }
}

TEST(LoopbackPipeline, LocalDecodeClosesTheLoopInOrder) {
    Inbox<EncodedFrame> encoded;
    Inbox<DecodedFrame> decoded;
    std::atomic<int> decodedBeforeSent{0};
    LoopbackPipeline pipeline;
    pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
    pipeline.setOnDecoded([&](const DecodedFrame& frame) {
        if (encoded.size() < frame.source.sequence) ++decodedBeforeSent;  // onEncoded comes first
        decoded.add(frame);
    });
    pipeline.start(synthetic(320, 240, 60));
    ASSERT_TRUE(decoded.waitFor(20));
    pipeline.stop();  // waits for the decodes queued so far

    const StatsSnapshot snapshot = pipeline.stats().snapshot(HostClock::now());
    const auto pictures = decoded.items();
    EXPECT_EQ(pictures.size(), encoded.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].source.sequence, i + 1);
        EXPECT_EQ(pictures[i].pixelBuffer.width(), 320);
        EXPECT_GE(pictures[i].decodedTime, pictures[i].source.encodedTime);
    }
    EXPECT_EQ(decodedBeforeSent.load(), 0);
    EXPECT_GT(snapshot.decode.max, 0.0);
    EXPECT_GE(snapshot.total.max, snapshot.decode.max);
}

TEST(LoopbackPipeline, SlowEncoderDropsFramesAndNeverHoldsMoreThanTwo) {
    auto log = std::make_shared<FakeEncoderLog>();
    log->delay = 40ms;  // four frames of a 100 fps source
    Inbox<EncodedFrame> encoded;
    LoopbackPipeline pipeline(fakeEncoders(log));
    pipeline.setDecodeLocally(false);
    pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
    pipeline.start(synthetic(64, 64, 100));
    ASSERT_TRUE(encoded.waitFor(12));
    const StatsSnapshot snapshot = pipeline.stats().snapshot(HostClock::now());
    pipeline.stop();

    std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->maxInFlight, LoopbackPipeline::kMaxInFlight);
    EXPECT_GT(snapshot.dropped, 0);
    // Frames are recorded as encoded only: no decode stage.
    EXPECT_EQ(snapshot.decode, LatencySummary::zero());
    EXPECT_GT(snapshot.encode.p50, 30.0);
}

TEST(LoopbackPipeline, RestartClearsStatisticsAndOnlyNewFramesFollow) {
    auto log = std::make_shared<FakeEncoderLog>();
    log->delay = 20ms;  // four frames of the source: the first run drops
    Inbox<EncodedFrame> encoded;
    LoopbackPipeline pipeline(fakeEncoders(log));
    pipeline.setDecodeLocally(false);
    pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
    pipeline.start(synthetic(64, 64, 200));
    // Rates and drops stay in a snapshot for a second: wait until one holds both.
    StatsSnapshot running;
    ASSERT_TRUE(encoded.waitUntil([&](const std::vector<EncodedFrame>&) {
        running = pipeline.stats().snapshot(HostClock::now());
        return running.fps > 0.0 && running.dropped > 0;
    })) << running.fps
        << " fps, " << running.dropped << " dropped";

    // The new run's frames wait until the snapshot below is taken, however
    // long the test thread is kept from running.
    std::promise<void> takeFrames;
    {
        std::lock_guard lock(log->mutex);
        log->takeFrames = takeFrames.get_future().share();
    }
    pipeline.start(synthetic(32, 32, 200));
    const std::size_t before = encoded.size();
    StatsSnapshot expected;
    expected.width = 64;  // the size of the last frame stays
    expected.height = 64;
    EXPECT_EQ(pipeline.stats().snapshot(HostClock::now()), expected);
    takeFrames.set_value();

    ASSERT_TRUE(encoded.waitFor(before + 2));
    const auto frames = encoded.items();
    for (std::size_t i = before; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].width, 32) << i;
        EXPECT_EQ(frames[i].sequence, i - before + 1) << i;  // the new encoder's own numbering
    }
    pipeline.stop();
}

TEST(LoopbackPipeline, StopDuringStartLeavesNothingRunning) {
    auto log = std::make_shared<FakeEncoderLog>();
    std::promise<void> inStart;
    std::promise<void> stopped;
    // The stop lands while start makes the encoder.
    EncoderFactory makeEncoder = [&, fake = fakeEncoders(log)](const EncoderSettings& settings) {
        inStart.set_value();
        stopped.get_future().wait();
        return fake(settings);
    };
    Inbox<EncodedFrame> encoded;
    LoopbackPipeline pipeline(makeEncoder);
    pipeline.setDecodeLocally(false);
    pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
    std::thread starter([&] { pipeline.start(synthetic(64, 64, 200)); });
    inStart.get_future().wait();
    pipeline.stop();
    stopped.set_value();
    starter.join();

    std::this_thread::sleep_for(100ms);  // twenty frame times of the source
    EXPECT_EQ(encoded.size(), 0u);
    pipeline.requestKeyframe();  // no encoder was kept
    std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->keyframeRequests, 0);
}

// The host's engine asks for a keyframe on the encoder's output thread when
// it drops a frame; a stop meanwhile must still destroy the encoder itself,
// never leave that to the output thread, whose callback is still running.
TEST(LoopbackPipeline, StopDestroysTheEncoderWhileItsOutputThreadAsksForAKeyframe) {
    auto log = std::make_shared<FakeEncoderLog>();
    std::promise<void> requesting;
    std::promise<void> stopReturned;
    log->onKeyframeRequest = [&, returned = stopReturned.get_future().share()] {
        requesting.set_value();
        returned.wait_for(300ms);  // a stop that waits for this request does not return meanwhile
    };
    std::once_flag firstFrame;
    LoopbackPipeline pipeline(fakeEncoders(log));
    pipeline.setDecodeLocally(false);
    pipeline.setOnEncoded(
        [&](const EncodedFrame&) { std::call_once(firstFrame, [&] { pipeline.requestKeyframe(); }); });
    pipeline.start(synthetic(64, 64, 100));
    ASSERT_EQ(requesting.get_future().wait_for(kWait), std::future_status::ready);

    pipeline.stop();
    std::thread::id destroyedOn;
    {
        std::lock_guard lock(log->mutex);
        destroyedOn = log->destroyedOn;
    }
    stopReturned.set_value();
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST(LoopbackPipeline, EncoderGetsTheEvenPictureSizeAndCallsWaitForAnEncoder) {
    auto log = std::make_shared<FakeEncoderLog>();
    LoopbackPipeline pipeline(fakeEncoders(log));
    pipeline.setBitrate(1'000'000);
    pipeline.requestKeyframe();
    pipeline.start(PipelineSettings{SyntheticSettings{1921, 1081, 30}, VideoCodec::hevc, 5'000'000});
    pipeline.setBitrate(2'000'000);
    pipeline.stop();
    pipeline.setBitrate(3'000'000);
    pipeline.requestKeyframe();

    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->made.size(), 1u);
    EXPECT_EQ(log->made[0], (EncoderSettings{VideoCodec::hevc, 1920, 1080, 30, 5'000'000, 10.0}));
    EXPECT_EQ(log->bitrates, std::vector<std::int64_t>{2'000'000});
    EXPECT_EQ(log->keyframeRequests, 0);
}

TEST(LoopbackPipeline, LocalDecodeFailuresAskForAKeyframe) {
    struct Case {
        const char* name;
        std::function<EncodedFrame(std::uint64_t)> output;
        bool reported;  // onError is told
    };
    const Case cases[] = {
        {"delta frame before any keyframe",
         [](std::uint64_t sequence) {
             EncodedFrame frame;
             frame.codec = VideoCodec::h264;
             frame.sequence = sequence;
             frame.data = SharedBytes(std::vector<std::uint8_t>{0, 0, 0, 1, 0x41});
             return frame;
         },
         false},
        {"keyframe with unusable parameter sets",
         [](std::uint64_t sequence) {
             EncodedFrame frame;
             frame.codec = VideoCodec::h264;
             frame.sequence = sequence;
             frame.isKeyframe = true;
             frame.parameterSets = {SharedBytes(std::vector<std::uint8_t>{0x01, 0x02})};
             frame.data = SharedBytes(std::vector<std::uint8_t>{0, 0, 0, 1, 0x65});
             return frame;
         },
         true},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<FakeEncoderLog>();
        log->output = c.output;
        Inbox<std::exception_ptr> errors;
        Inbox<EncodedFrame> encoded;
        LoopbackPipeline pipeline(fakeEncoders(log));
        pipeline.setOnError([&](std::exception_ptr error) { errors.add(error); });
        pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
        pipeline.start(synthetic(64, 64, 50));
        ASSERT_TRUE(encoded.waitFor(3)) << c.name;
        pipeline.stop();  // every local decode queued so far has run

        std::lock_guard lock(log->mutex);
        EXPECT_GE(log->keyframeRequests, 1) << c.name;
        if (c.reported) {
            ASSERT_GE(errors.size(), 1u) << c.name;
            EXPECT_THROW(std::rethrow_exception(errors.items()[0]), VideoCodecError) << c.name;
        } else {
            EXPECT_EQ(errors.size(), 0u) << c.name;
        }
    }
}

TEST(LoopbackPipeline, FailedScreenStartThrowsAndStopMakesThePipelineIdle) {
    auto log = std::make_shared<FakeEncoderLog>();
    LoopbackPipeline pipeline(fakeEncoders(log));
    setenv("DISPLAY", ":65000", 1);
    EXPECT_THROW(pipeline.start(PipelineSettings{CaptureSettings{}, VideoCodec::h264, 1'000'000}),
                 XCaptureError);
    pipeline.stop();
    pipeline.requestKeyframe();
    std::lock_guard lock(log->mutex);
    EXPECT_TRUE(log->made.empty());
    EXPECT_EQ(log->keyframeRequests, 0);
}

TEST(LoopbackPipeline, ScreenSourceEncodesTheDisplayAndAnIdleScreenStillGetsItsKeyframe) {
    std::string error;
    const auto server = testing::XvfbServer::start(error, "1280x720x24");
    ASSERT_TRUE(server) << error;
    setenv("DISPLAY", server->display().c_str(), 1);

    LoopbackPipeline pipeline;
    Inbox<EncodedFrame> encoded;
    pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
    pipeline.start(
        PipelineSettings{CaptureSettings{std::nullopt, 30, 1.0, false, true}, VideoCodec::h264, 4'000'000});
    ASSERT_TRUE(encoded.waitFor(1));
    const EncodedFrame first = encoded.items()[0];
    EXPECT_TRUE(first.isKeyframe);
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 720);

    // Nothing moves on the screen, yet the keyframe asked for comes. A
    // frame captured before the request may still arrive first.
    const std::size_t before = encoded.size();
    pipeline.requestKeyframe();
    EXPECT_TRUE(encoded.waitUntil([&](const std::vector<EncodedFrame>& items) {
        return std::any_of(items.begin() + static_cast<std::ptrdiff_t>(before), items.end(),
                           [](const EncodedFrame& frame) { return frame.isKeyframe; });
    }));
    pipeline.stop();
}

// A still screen but for one change, which comes while the encoder holds
// two frames and is dropped: once the encoder has room the change is there
// all the same, with nothing else on the screen to bring it. The encoder is
// full with its first frames, as when a session starts, or with changes of a
// screen it has shown before.
TEST(LoopbackPipeline, AChangeDroppedByAFullEncoderStillComesOnAStillScreen) {
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    constexpr std::uint32_t kLastChange = 0x00ff00;
    std::string error;
    const auto server = testing::XvfbServer::start(error, "640x480x24");
    ASSERT_TRUE(server) << error;
    setenv("DISPLAY", server->display().c_str(), 1);
    testing::XClient client(server->display());
    ASSERT_TRUE(client.get());

    struct Case {
        const char* name;
        bool holdsItsFirstFrames;  // the encoder keeps every frame from its start on
    };
    for (const Case& c :
         {Case{"encoder making its first frames", true}, Case{"encoder busy with changes", false}}) {
        client.fill(0, 0, kWidth, kHeight, 0x000000);
        auto log = std::make_shared<FakeEncoderLog>();
        Inbox<EncodedFrame> encoded;
        LoopbackPipeline pipeline(fakeEncoders(log));
        FrameGate gate;  // after the pipeline: opened before the pipeline stops
        pipeline.setDecodeLocally(false);
        pipeline.setOnEncoded([&](const EncodedFrame& frame) { encoded.add(frame); });
        const auto holdFrames = [&] {
            std::lock_guard lock(log->mutex);
            log->holdFrames = gate.opened();
        };
        const auto full = [&] {
            std::lock_guard lock(log->mutex);
            return log->inFlight == LoopbackPipeline::kMaxInFlight;
        };
        const auto handedOver = [&](std::uint32_t colour) {
            std::lock_guard lock(log->mutex);
            return std::find(log->firstPixels.begin(), log->firstPixels.end(), colour) !=
                   log->firstPixels.end();
        };
        const auto offered = [&] {
            std::lock_guard lock(log->mutex);
            return log->offered;
        };

        if (c.holdsItsFirstFrames) holdFrames();
        pipeline.start(PipelineSettings{CaptureSettings{std::nullopt, 30, 1.0, false, true}, VideoCodec::h264,
                                        1'000'000});
        if (!c.holdsItsFirstFrames) {
            ASSERT_TRUE(encoded.waitFor(1)) << c.name;
            holdFrames();
        }
        // The start's own frames and changes go in until the encoder is full;
        // a change that finds it full ends the filling too.
        for (std::uint32_t shade = 1; !full(); ++shade) {
            const std::uint32_t colour = 0x202020 * shade;
            client.fill(0, 0, kWidth, kHeight, colour);
            ASSERT_TRUE(eventually([&] { return handedOver(colour) || full(); })) << c.name;
        }
        // Full and held: the change is taken and dropped.
        const int offeredBefore = offered();
        client.fill(0, 0, kWidth, kHeight, kLastChange);
        ASSERT_TRUE(eventually([&] { return offered() > offeredBefore; })) << c.name;
        EXPECT_GT(pipeline.stats().snapshot(HostClock::now()).dropped, 0) << c.name;

        gate.open();
        EXPECT_TRUE(encoded.waitUntil([&](const std::vector<EncodedFrame>& frames) {
            std::lock_guard lock(log->mutex);
            return std::any_of(frames.begin(), frames.end(), [&](const EncodedFrame& frame) {
                return log->firstPixels[frame.sequence - 1] == kLastChange;
            });
        })) << c.name;
    }
}

}  // namespace
}  // namespace ov::kit
