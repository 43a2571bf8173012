#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "kit/codec/video_codec_error.hpp"
#include "kit/display/frame_decoder.hpp"

namespace ov::kit::testing {

// Where held decoders stay inside decode(), as libavcodec's slice threads
// stay waiting on one another, until the test lets them out (at its end, so
// that it leaves no thread behind).
class DecoderHold {
public:
    // Counts one entry and waits until release().
    void enter() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }

    // Counts one entry and waits until release(), or for `most` at most.
    void enterFor(std::chrono::milliseconds most) {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait_for(lock, most, [&] { return released_; });
    }

    // Waits until `count` decodes have entered; false if none came within a minute.
    bool waitForEntered(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return entered_ >= count; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t entered_ = 0;
    bool released_ = false;
};

// A decoder whose decode() never comes back while `hold` is not released,
// and then refuses the frame as undecodable.
class HeldDecoder final : public FrameDecoder {
public:
    explicit HeldDecoder(std::shared_ptr<DecoderHold> hold) : hold_(std::move(hold)) {}

    void decode(const EncodedFrame&, const std::function<void(const DecodedFrame&)>&) override {
        hold_->enter();
        throw VideoCodecError::decode(-1);
    }

private:
    std::shared_ptr<DecoderHold> hold_;
};

// libavcodec's decoder, each of whose decode() first stays in `hold` for
// `delay` (until release(), if that comes first), as over frames far heavier
// than our hosts send.
class SlowDecoder final : public FrameDecoder {
public:
    SlowDecoder(std::shared_ptr<DecoderHold> hold, std::chrono::milliseconds delay)
        : hold_(std::move(hold)), delay_(delay), decoder_(makeVideoDecoder()) {}

    void decode(const EncodedFrame& frame,
                const std::function<void(const DecodedFrame&)>& onPicture) override {
        hold_->enterFor(delay_);
        decoder_->decode(frame, onPicture);
    }

private:
    std::shared_ptr<DecoderHold> hold_;
    std::chrono::milliseconds delay_;
    std::unique_ptr<FrameDecoder> decoder_;
};

// The decoders a receiver makes: the first `held` of them held in `hold`, the rest libavcodec's.
inline FrameDecoderFactory heldThenRealDecoders(std::shared_ptr<DecoderHold> hold, std::size_t held) {
    auto made = std::make_shared<std::size_t>(0);
    return [hold = std::move(hold), held, made]() -> std::unique_ptr<FrameDecoder> {
        if ((*made)++ < held) return std::make_unique<HeldDecoder>(hold);
        return makeVideoDecoder();
    };
}

// The decoders a receiver makes: each a SlowDecoder.
inline FrameDecoderFactory slowDecoders(std::shared_ptr<DecoderHold> hold, std::chrono::milliseconds delay) {
    return [hold = std::move(hold), delay]() -> std::unique_ptr<FrameDecoder> {
        return std::make_unique<SlowDecoder>(hold, delay);
    };
}

}  // namespace ov::kit::testing
