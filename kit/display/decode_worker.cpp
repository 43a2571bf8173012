#include "kit/display/decode_worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "kit/codec/video_codec_error.hpp"

namespace ov::kit {

namespace {

using namespace std::chrono_literals;

// How long the caller waits at a time, and how much later than that a step
// must end to be taken as a pause: far beyond a busy machine's scheduling
// delays.
constexpr auto kWaitStep = 250ms;
constexpr auto kPause = 1s;

}  // namespace

struct DecodeWorker::Shared {
    explicit Shared(std::shared_ptr<LostDecoders> lost) : lost(std::move(lost)) {}

    const std::shared_ptr<LostDecoders> lost;
    std::mutex mutex;  // guards the fields below
    std::condition_variable changed;
    std::optional<EncodedFrame> frame;  // handed to the thread, not taken yet
    std::optional<Decoded> decoded;     // the thread's outcome, not taken yet
    bool busy = false;                  // from a frame handed until its outcome
    bool interrupted = false;           // the caller is done with the worker
    bool letGo = false;                 // nobody waits for the thread any more
};

DecodeWorker::DecodeWorker(std::unique_ptr<FrameDecoder> decoder, std::shared_ptr<LostDecoders> lost)
    : shared_(std::make_shared<Shared>(std::move(lost))),
      thread_(
          [shared = shared_, decoder = std::move(decoder)]() mutable { run(shared, std::move(decoder)); }) {}

DecodeWorker::~DecodeWorker() {
    bool decoding = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->letGo = true;
        decoding = shared_->busy;
        if (decoding) shared_->lost->add();
    }
    shared_->changed.notify_all();
    if (decoding) {
        thread_.detach();
    } else {
        thread_.join();  // it only lets its decoder go
    }
}

DecodeWorker::Wait DecodeWorker::decode(EncodedFrame frame, Clock::duration timeLimit, Decoded& decoded) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->interrupted) return Wait::interrupted;
    shared_->frame = std::move(frame);
    shared_->busy = true;
    shared_->changed.notify_all();
    const auto answered = [&] { return shared_->decoded.has_value() || shared_->interrupted; };
    // The monotonic clock stands still while the machine is suspended, but
    // runs on while the process is stopped: a step of the wait that ends far
    // later than it should is a pause, after which the limit counts afresh.
    auto deadline = Clock::now() + timeLimit;
    while (true) {
        const auto stepEnd = std::min(Clock::now() + kWaitStep, deadline);
        if (shared_->changed.wait_until(lock, stepEnd, answered)) break;
        const auto now = Clock::now();
        if (now - stepEnd > kPause) {
            deadline = now + timeLimit;
        } else if (now >= deadline) {
            break;
        }
    }
    if (shared_->decoded) {
        decoded = *std::exchange(shared_->decoded, std::nullopt);
        return Wait::done;
    }
    const bool wasInterrupted = shared_->interrupted;
    shared_->interrupted = true;
    return wasInterrupted ? Wait::interrupted : Wait::overdue;
}

void DecodeWorker::interrupt() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->interrupted = true;
    }
    shared_->changed.notify_all();
}

void DecodeWorker::run(const std::shared_ptr<Shared>& shared, std::unique_ptr<FrameDecoder> decoder) {
    pthread_setname_np(pthread_self(), "orvane.decoder");
    std::unique_lock lock(shared->mutex);
    while (true) {
        shared->changed.wait(lock, [&] { return shared->frame.has_value() || shared->letGo; });
        if (!shared->frame) break;
        const EncodedFrame frame = *std::exchange(shared->frame, std::nullopt);
        lock.unlock();
        Decoded decoded;
        try {
            decoder->decode(frame, [&](const DecodedFrame& picture) { decoded.pictures.push_back(picture); });
        } catch (const VideoCodecError&) {
            decoded.failed = true;
        }
        lock.lock();
        shared->busy = false;
        if (shared->letGo) {
            shared->lost->remove();
            break;
        }
        shared->decoded = std::move(decoded);
        shared->changed.notify_all();
    }
    lock.unlock();
    decoder.reset();
}

}  // namespace ov::kit
