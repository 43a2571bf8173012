#include "kit/pipeline/loopback_pipeline.hpp"

#include "kit/capture/screen_capturer.hpp"
#include "kit/capture/synthetic_source.hpp"

namespace ov::kit {

namespace {

template <typename Callback>
Callback copyUnder(std::mutex& mutex, const Callback& callback) {
    std::lock_guard lock(mutex);
    return callback;
}

}  // namespace

LoopbackPipeline::LoopbackPipeline(EncoderFactory makeEncoder) : makeEncoder_(std::move(makeEncoder)) {
    decoder_.setOnFrame([this](const DecodedFrame& frame) {
        stats_.record(frame);
        if (auto onDecoded = copyUnder(callbackMutex_, onDecoded_)) onDecoded(frame);
    });
}

LoopbackPipeline::~LoopbackPipeline() {
    stop();
    decodeQueue_.stop();
}

void LoopbackPipeline::setOnEncoded(std::function<void(const EncodedFrame&)> onEncoded) {
    std::lock_guard lock(callbackMutex_);
    onEncoded_ = std::move(onEncoded);
}

void LoopbackPipeline::setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded) {
    std::lock_guard lock(callbackMutex_);
    onDecoded_ = std::move(onDecoded);
}

void LoopbackPipeline::setOnError(ErrorCallback onError) {
    std::lock_guard lock(callbackMutex_);
    onError_ = std::move(onError);
}

void LoopbackPipeline::start(const PipelineSettings& settings) {
    stop();
    stats_.reset();
    std::uint64_t run = 0;
    {
        std::lock_guard lock(mutex_);
        run = ++run_;
    }

    EncoderSettings encoding{settings.codec, 0, 0, 30, settings.bitrate, 10.0};
    std::shared_ptr<SyntheticSource> synthetic;
    if (const auto* screen = std::get_if<CaptureSettings>(&settings.source)) {
        auto capturer = std::make_shared<ScreenCapturer>();
        capturer->setOnFrame([this](const CapturedFrame& frame) { admit(frame); });
        capturer->setOnStop([this](std::exception_ptr error) {
            if (error) reportError(error);
        });
        {
            std::lock_guard lock(mutex_);
            if (run != run_) return;
            capturer_ = capturer;
        }
        const ScreenCapturer::FrameSize size = capturer->start(*screen);
        encoding.width = size.width;
        encoding.height = size.height;
        encoding.fps = screen->fps;
    } else {
        const auto& picture = std::get<SyntheticSettings>(settings.source);
        synthetic = std::make_shared<SyntheticSource>(picture.width, picture.height, picture.fps);
        synthetic->setOnFrame([this](const CapturedFrame& frame) { admit(frame); });
        {
            std::lock_guard lock(mutex_);
            if (run != run_) return;
            synthetic_ = synthetic;
        }
        encoding.width = synthetic->width();
        encoding.height = synthetic->height();
        encoding.fps = synthetic->fps();
    }

    if (copyUnder(mutex_, run_) != run) return;  // stopped while the capturer started
    std::unique_ptr<FrameEncoder> encoder = makeEncoder_(encoding);
    encoder->setOnFrame([this](const EncodedFrame& frame) { deliver(frame); });
    encoder->setOnError(
        [this](const VideoCodecError& error) { reportError(std::make_exception_ptr(error)); });
    encoderLowLatency_.store(encoder->lowLatency());
    encoderHardware_.store(encoder->hardwareAccelerated());
    {
        std::lock_guard lock(mutex_);
        if (run != run_) return;  // stopped meanwhile: the encoder goes with this scope
        encoder_ = std::make_unique<EncoderLoan>(std::move(encoder));
    }
    // The synthetic picture starts only now that its frames have an encoder to go to.
    if (synthetic) synthetic->start();
    // The capturer's first frames came before there was an encoder; an idle
    // screen would give no other, so the first keyframe needs one more.
    if (auto capturer = copyUnder(mutex_, capturer_)) capturer->requestFrame();
}

void LoopbackPipeline::stop() {
    std::unique_ptr<EncoderLoan> encoder;
    std::shared_ptr<ScreenCapturer> capturer;
    std::shared_ptr<SyntheticSource> synthetic;
    {
        std::lock_guard lock(mutex_);
        ++run_;
        encoder = std::move(encoder_);
        capturer = std::move(capturer_);
        synthetic = std::move(synthetic_);
    }
    // Sources first, so that nothing hands the encoder another frame.
    if (synthetic) synthetic->stop();
    if (capturer) capturer->stop();
    synthetic.reset();
    capturer.reset();
    // Here, not on the encoder's output thread, whatever copies callbacks still hold.
    encoder.reset();
    decodeQueue_.sync([this] { decoder_.invalidate(); });
}

void LoopbackPipeline::setBitrate(std::int64_t bitsPerSecond) {
    if (auto encoder = currentEncoder()) encoder->setBitrate(bitsPerSecond);
}

void LoopbackPipeline::requestKeyframe() {
    std::shared_ptr<FrameEncoder> encoder;
    std::shared_ptr<ScreenCapturer> capturer;
    {
        std::lock_guard lock(mutex_);
        if (encoder_) encoder = encoder_->lend();
        capturer = capturer_;
    }
    if (!encoder) return;
    encoder->requestKeyframe();
    // An idle screen yields no frame by itself; the keyframe needs one.
    if (capturer) capturer->requestFrame();
}

// On the source's queue, one frame at a time: nothing can come between
// reading the count and handing the frame over.
void LoopbackPipeline::admit(const CapturedFrame& frame) {
    const auto encoder = currentEncoder();
    if (!encoder) return;  // starting, failed or stopped: not a drop
    if (encoder->framesInFlight() < kMaxInFlight) {
        encoder->encode(frame);
        return;
    }
    stats_.recordDrop();
    // The capturer tells of a change once; on a still screen nothing else
    // would bring the dropped one. Its next look takes the screen again,
    // until a frame finds room. A moving screen is taken then anyway.
    if (auto capturer = copyUnder(mutex_, capturer_)) capturer->requestFrame();
}

// On the encoder's output thread.
void LoopbackPipeline::deliver(const EncodedFrame& frame) {
    if (auto onEncoded = copyUnder(callbackMutex_, onEncoded_)) onEncoded(frame);
    if (decodeLocally_.load()) {
        decodeQueue_.async([this, frame] { decodeOnQueue(frame); });
    } else {
        stats_.recordEncoded(frame);
    }
}

void LoopbackPipeline::decodeOnQueue(const EncodedFrame& frame) {
    try {
        decoder_.decode(frame);
    } catch (const VideoCodecError& error) {
        if (error.kind() != VideoCodecError::Kind::waitingForKeyframe) reportError(std::current_exception());
        requestKeyframe();
    }
}

void LoopbackPipeline::reportError(std::exception_ptr error) {
    if (auto onError = copyUnder(callbackMutex_, onError_)) onError(error);
}

std::shared_ptr<FrameEncoder> LoopbackPipeline::currentEncoder() {
    std::lock_guard lock(mutex_);
    return encoder_ ? encoder_->lend() : nullptr;
}

}  // namespace ov::kit
