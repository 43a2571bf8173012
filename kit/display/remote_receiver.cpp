#include "kit/display/remote_receiver.hpp"

#include <algorithm>
#include <utility>

namespace ov::kit {

RemoteReceiver::RemoteReceiver(ReceiverDecoding decoding) : decoding_(std::move(decoding)) {}

RemoteReceiver::~RemoteReceiver() {
    {
        std::lock_guard lock(mutex_);
        abandonDecoding();
    }
    queue_.stop();
}

void RemoteReceiver::setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded) {
    std::lock_guard lock(mutex_);
    onDecoded_ = std::move(onDecoded);
}

void RemoteReceiver::setOnNeedKeyframe(std::function<void()> onNeedKeyframe) {
    std::lock_guard lock(mutex_);
    onNeedKeyframe_ = std::move(onNeedKeyframe);
}

void RemoteReceiver::setOnStopped(std::function<void(Stop)> onStopped) {
    std::lock_guard lock(mutex_);
    onStopped_ = std::move(onStopped);
}

void RemoteReceiver::receive(const EncodedFrame& frame) {
    Admission admission;
    bool scheduleDrain = false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        admission = admit(frame);
        if (admission.queued) {
            waiting_.push_back(frame);
            scheduleDrain = !std::exchange(drainScheduled_, true);
        }
    }
    // The statistics and the queue have locks of their own: taken only after ours is let go.
    for (std::size_t i = 0; i < admission.dropped; ++i) stats_.recordDrop();
    if (admission.askForKeyframe) queue_.async([this] { needKeyframe(); });
    if (scheduleDrain) queue_.async([this] { drain(); });
}

RemoteReceiver::Admission RemoteReceiver::admit(const EncodedFrame& incoming) {
    if (incoming.isKeyframe) {
        droppingUntilKeyframe_ = false;
    } else if (droppingUntilKeyframe_) {
        return {false, 1, false};
    }
    if (waiting_.size() < kQueueLimit) return {true, 0, false};

    const auto dropped = std::erase_if(waiting_, [](const EncodedFrame& f) { return !f.isKeyframe; });
    // Only keyframes wait: the oldest makes room, the newer ones stand alone.
    const std::size_t excess = waiting_.size() >= kQueueLimit ? waiting_.size() - kQueueLimit + 1 : 0;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(excess));
    if (incoming.isKeyframe) return {true, dropped + excess, false};
    // The incoming delta frame refers to pictures just dropped.
    droppingUntilKeyframe_ = true;
    return {false, dropped + excess + 1, true};
}

void RemoteReceiver::reset() {
    {
        std::lock_guard lock(mutex_);
        abandonDecoding();
    }
    // The queue is at most delivering a picture or asking for a keyframe.
    queue_.sync([this] {
        letWorkerGo();
        stats_.reset();
        std::lock_guard lock(mutex_);
        droppingUntilKeyframe_ = false;
        stopped_.reset();
        abandoned_ = false;
    });
}

void RemoteReceiver::abandonDecoding() {
    abandoned_ = true;
    waiting_.clear();
    if (worker_) worker_->interrupt();
}

void RemoteReceiver::drain() {
    while (true) {
        EncodedFrame frame;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                drainScheduled_ = false;
                return;
            }
            frame = std::move(waiting_.front());
            waiting_.pop_front();
        }
        decodeOne(std::move(frame));
    }
}

void RemoteReceiver::decodeOne(EncodedFrame frame) {
    DecodeWorker* const decoder = worker();
    if (!decoder) return;
    DecodeWorker::Decoded decoded;
    switch (decoder->decode(std::move(frame), decoding_.timeLimit, decoded)) {
        case DecodeWorker::Wait::done:
            for (const DecodedFrame& picture : decoded.pictures) deliver(picture);
            // The sender's next keyframe mends any decoding error; the error itself is not kept.
            if (decoded.failed) needKeyframe();
            return;
        case DecodeWorker::Wait::overdue:
            letWorkerGo();
            stop(Stop::decoderStuck);
            return;
        case DecodeWorker::Wait::interrupted:
            letWorkerGo();
            return;
    }
}

DecodeWorker* RemoteReceiver::worker() {
    if (worker_) return worker_.get();
    if (!decoding_.lost->hasRoom()) {
        stop(Stop::tooManyLostDecoders);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (!abandoned_) worker_ = std::make_unique<DecodeWorker>(decoding_.makeDecoder(), decoding_.lost);
    return worker_.get();
}

void RemoteReceiver::letWorkerGo() {
    std::unique_ptr<DecodeWorker> worker;
    {
        std::lock_guard lock(mutex_);
        worker = std::move(worker_);
    }
}

void RemoteReceiver::stop(Stop why) {
    std::function<void(Stop)> onStopped;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = why;
        waiting_.clear();
        onStopped = onStopped_;
    }
    if (onStopped) onStopped(why);
}

void RemoteReceiver::needKeyframe() {
    std::function<void()> onNeedKeyframe;
    {
        std::lock_guard lock(mutex_);
        onNeedKeyframe = onNeedKeyframe_;
    }
    if (onNeedKeyframe) onNeedKeyframe();
}

void RemoteReceiver::deliver(const DecodedFrame& frame) {
    stats_.record(frame);
    std::function<void(const DecodedFrame&)> onDecoded;
    {
        std::lock_guard lock(mutex_);
        onDecoded = onDecoded_;
    }
    if (onDecoded) onDecoded(frame);
}

}  // namespace ov::kit
