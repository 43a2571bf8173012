#include "kit/display/remote_receiver.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "kit/display/decode_worker.hpp"
#include "kit/queue/serial_queue.hpp"

namespace ov::kit {

// The receiver's state and its queue, alive as long as the receiver or a
// closure queued holds it.
class RemoteReceiver::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(ReceiverDecoding decoding) : decoding_(std::move(decoding)) {}

    LatencyStats& stats() { return stats_; }
    void setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded);
    void setOnNeedKeyframe(std::function<void()> onNeedKeyframe);
    void setOnStopped(std::function<void(Stop)> onStopped);
    void receive(const EncodedFrame& frame);
    void reset();
    // Drops the frames waiting and every closure queued, and lets go of the
    // decode running; waits for the closure running unless called from it.
    void close();

private:
    void drain();
    void decodeOne(EncodedFrame frame);
    // The worker, made when missing; null when no decoder may be made.
    DecodeWorker* worker();
    void letWorkerGo();
    // Drops the frames waiting, stops decoding and tells the owner once.
    void stop(Stop why);
    // With mutex_ held: the frames waiting go, and no decode, running or
    // about to start, is waited for until the queue has reset.
    void abandonDecoding();
    void needKeyframe();
    void deliver(const DecodedFrame& frame);
    // What became of an incoming frame and of the frames waiting.
    struct Admission {
        bool queued = false;  // `incoming` is to wait for the decoder
        std::size_t dropped = 0;
        bool askForKeyframe = false;
    };
    // With mutex_ held: makes room for one frame.
    Admission admit(const EncodedFrame& incoming);

    const ReceiverDecoding decoding_;
    LatencyStats stats_;

    std::mutex mutex_;  // guards the fields below
    std::deque<EncodedFrame> waiting_;
    bool drainScheduled_ = false;
    bool droppingUntilKeyframe_ = false;
    std::optional<Stop> stopped_;
    bool abandoned_ = false;  // by reset() or destruction, until the queue has reset
    std::function<void(const DecodedFrame&)> onDecoded_;
    std::function<void()> onNeedKeyframe_;
    std::function<void(Stop)> onStopped_;
    // Replaced on the queue only (read there without the lock), interrupted from any thread.
    std::unique_ptr<DecodeWorker> worker_;

    SerialQueue queue_{"orvane.receive"};  // last: stopped before anything it uses goes
};

RemoteReceiver::RemoteReceiver(ReceiverDecoding decoding)
    : core_(std::make_shared<Core>(std::move(decoding))) {}

RemoteReceiver::~RemoteReceiver() {
    core_->close();
}

LatencyStats& RemoteReceiver::stats() {
    return core_->stats();
}

void RemoteReceiver::setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded) {
    core_->setOnDecoded(std::move(onDecoded));
}

void RemoteReceiver::setOnNeedKeyframe(std::function<void()> onNeedKeyframe) {
    core_->setOnNeedKeyframe(std::move(onNeedKeyframe));
}

void RemoteReceiver::setOnStopped(std::function<void(Stop)> onStopped) {
    core_->setOnStopped(std::move(onStopped));
}

void RemoteReceiver::receive(const EncodedFrame& frame) {
    core_->receive(frame);
}

void RemoteReceiver::reset() {
    core_->reset();
}

void RemoteReceiver::Core::close() {
    {
        std::lock_guard lock(mutex_);
        abandonDecoding();
    }
    queue_.stop();
}

void RemoteReceiver::Core::setOnDecoded(std::function<void(const DecodedFrame&)> onDecoded) {
    std::lock_guard lock(mutex_);
    onDecoded_ = std::move(onDecoded);
}

void RemoteReceiver::Core::setOnNeedKeyframe(std::function<void()> onNeedKeyframe) {
    std::lock_guard lock(mutex_);
    onNeedKeyframe_ = std::move(onNeedKeyframe);
}

void RemoteReceiver::Core::setOnStopped(std::function<void(Stop)> onStopped) {
    std::lock_guard lock(mutex_);
    onStopped_ = std::move(onStopped);
}

void RemoteReceiver::Core::receive(const EncodedFrame& frame) {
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
    if (admission.askForKeyframe) queue_.async([core = shared_from_this()] { core->needKeyframe(); });
    if (scheduleDrain) queue_.async([core = shared_from_this()] { core->drain(); });
}

RemoteReceiver::Core::Admission RemoteReceiver::Core::admit(const EncodedFrame& incoming) {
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

void RemoteReceiver::Core::reset() {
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

void RemoteReceiver::Core::abandonDecoding() {
    abandoned_ = true;
    waiting_.clear();
    if (worker_) worker_->interrupt();
}

void RemoteReceiver::Core::drain() {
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

void RemoteReceiver::Core::decodeOne(EncodedFrame frame) {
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

DecodeWorker* RemoteReceiver::Core::worker() {
    if (worker_) return worker_.get();
    if (!decoding_.lost->hasRoom()) {
        stop(Stop::tooManyLostDecoders);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (!abandoned_) worker_ = std::make_unique<DecodeWorker>(decoding_.makeDecoder(), decoding_.lost);
    return worker_.get();
}

void RemoteReceiver::Core::letWorkerGo() {
    std::unique_ptr<DecodeWorker> worker;
    {
        std::lock_guard lock(mutex_);
        worker = std::move(worker_);
    }
}

void RemoteReceiver::Core::stop(Stop why) {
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

void RemoteReceiver::Core::needKeyframe() {
    std::function<void()> onNeedKeyframe;
    {
        std::lock_guard lock(mutex_);
        onNeedKeyframe = onNeedKeyframe_;
    }
    if (onNeedKeyframe) onNeedKeyframe();
}

void RemoteReceiver::Core::deliver(const DecodedFrame& frame) {
    stats_.record(frame);
    std::function<void(const DecodedFrame&)> onDecoded;
    {
        std::lock_guard lock(mutex_);
        onDecoded = onDecoded_;
    }
    if (onDecoded) onDecoded(frame);
}

}  // namespace ov::kit
