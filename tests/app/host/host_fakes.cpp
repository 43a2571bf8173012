/*
 * Records calls and makes chosen moments controllable for tests that run against several threads.
 * Each recorder keeps its log behind a mutex and hands out copies, so a test can read while other
 * threads still write. Condition variables hold back an injection, an engine start or the release
 * of an encoder until the test lets it go. A hold has to be set before the call it is meant to
 * catch. Encoders outlive the factory call that made them, so they share their bookkeeping through
 * a shared pointer.
 */
#include "tests/app/host/host_fakes.hpp"

#include <algorithm>
#include <chrono>

namespace ov::app::testing {

using namespace std::chrono_literals;

// Announces that it is held before it blocks, which is what waitsInHold() looks for. The wait
// gives up the mutex, so releaseAll() and letGo() can still run. The input is logged only after
// the wait: hold, inject A, releaseAll, letGo leaves the entries as release, then A. If A is a key
// press, that key counts as held afterwards.
void RecordingInput::inject(const kit::RemoteInput& input) {
    std::unique_lock lock(mutex_);
    waiting_ = holding_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holding_; });
    waiting_ = false;
    entries_.emplace_back(input);
    // Only keys change the held set; other actions are just logged. As it is a set, a repeated
    // press counts once and releasing a key that is not held changes nothing.
    if (const auto* key = std::get_if<kit::RemoteInput::Key>(&input.action)) {
        if (key->down) {
            held_.insert(key->hid);
        } else {
            held_.erase(key->hid);
        }
    }
}

// Does not wait for a hold, so a release can overtake an injection that is stalled. The empty
// entry is the mark that releasedSince() searches for.
void RecordingInput::releaseAll() {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(std::nullopt);
    held_.clear();
    changed_.notify_all();
}

std::vector<RecordingInput::Entry> RecordingInput::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::set<std::uint16_t> RecordingInput::heldKeys() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void RecordingInput::hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void RecordingInput::letGo() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
}

// The condition is tested before sleeping, so it does not matter whether the injection blocked
// before or after this call. Gives false after ten seconds.
bool RecordingInput::waitsInHold() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waiting_; });
}

bool RecordingInput::releasedSince(std::size_t entry) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
        // The index is normally a log size taken earlier: with 3 entries logged, 3 looks only at
        // what comes later. A larger index is cut to the size, giving an empty range instead of an
        // iterator past the end.
        return std::any_of(entries_.begin() + std::ptrdiff_t(std::min(entry, entries_.size())),
                           entries_.end(), [](const Entry& e) { return !e; });
    });
}

// When dropping, the keyframe request reaches the delegate on the caller's own thread, before this
// returns false. Frames leave no line in the log.
bool FakeEngineHost::sendFrame(const bindings::VideoFrame&) {
    if (!dropsFrames.load()) return true;
    delegate->onKeyframeRequested();
    return false;
}

void FakeEngineHost::accept(std::string_view sessionId) {
    note("accept " + std::string(sessionId));
}

void FakeEngineHost::disconnectViewer(std::string_view reason) {
    note("disconnectViewer: " + std::string(reason));
}

void FakeEngineHost::reject(std::string_view sessionId, std::string_view reason) {
    note("reject " + std::string(sessionId) + ": " + std::string(reason));
}

void FakeEngineHost::sendClipboard(std::string_view text) {
    note("sendClipboard " + std::string(text));
}

void FakeEngineHost::setControlAllowed(bool allowed) {
    note(allowed ? "setControlAllowed true" : "setControlAllowed false");
}

void FakeEngineHost::setDisplays(const std::vector<bindings::DisplayInfo>& displays, std::uint32_t current) {
    note("setDisplays " + std::to_string(displays.size()) + " current " + std::to_string(current));
}

void FakeEngineHost::start(const bindings::ServerInfo& server, std::string_view,
                           const bindings::Bytes& secret, const std::vector<bindings::Bytes>& apiKeys,
                           std::string_view issuer) {
    // Logs only the sizes of the secret and of the key list, and leaves the token out. The line is
    // written before the lock below because note() takes the same mutex, and so that a test can
    // see the call while start is still waiting.
    note("start " + server.host + ":" + std::to_string(server.port) + " secret " +
         std::to_string(secret.size()) + " keys " + std::to_string(apiKeys.size()) + " issuer '" +
         std::string(issuer) + "'");
    std::unique_lock lock(mutex_);
    // The flag makes an early release() count, and it stays set, so later starts do not wait. A
    // failure is thrown only after the wait, which lets a test combine the two.
    if (waitForRelease) released_.wait(lock, [&] { return isReleased_; });
    if (failure) throw *failure;
}

void FakeEngineHost::stop() {
    // Runs before "stop" is logged and without the mutex, so the callback may use the logging
    // methods of this object.
    if (whileStopping) whileStopping();
    note("stop");
}

void FakeEngineHost::release() {
    std::lock_guard lock(mutex_);
    isReleased_ = true;
    released_.notify_all();
}

std::vector<std::string> FakeEngineHost::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeEngineHost::called(const std::string& line) const {
    const auto all = calls();
    return std::find(all.begin(), all.end(), line) != all.end();
}

void FakeEngineHost::note(std::string line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
}

// Owned jointly by the factory and its encoders, so an encoder released late still finds its mutex
// and counters.
struct RecordingEncoders::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<kit::EncoderSettings> made;
    int running = 0;
    bool holding = false;
    // The error callback last given to an encoder, and which one (1 = the first made).
    std::size_t onErrorOf = 0;
    std::function<void(const kit::VideoCodecError&)> onError;
};

RecordingEncoders::RecordingEncoders() : state_(std::make_shared<State>()) {}

namespace {

// Knows nothing of the shared state: it passes on its error callback and its destruction through
// two functions supplied by the factory.
class SilentEncoder final : public kit::FrameEncoder {
public:
    SilentEncoder(std::function<void(std::function<void(const kit::VideoCodecError&)>)> keepOnError,
                  std::function<void()> onRelease)
        : keepOnError_(std::move(keepOnError)), onRelease_(std::move(onRelease)) {}
    ~SilentEncoder() override { onRelease_(); }
    void setOnFrame(std::function<void(const kit::EncodedFrame&)>) override {}
    void setOnError(std::function<void(const kit::VideoCodecError&)> onError) override {
        keepOnError_(std::move(onError));
    }
    void encode(const kit::CapturedFrame&) override {}
    int framesInFlight() const override { return 0; }
    void requestKeyframe() override {}
    void setBitrate(std::int64_t) override {}
    bool lowLatency() const override { return true; }
    bool hardwareAccelerated() const override { return false; }

private:
    std::function<void(std::function<void(const kit::VideoCodecError&)>)> keepOnError_;
    std::function<void()> onRelease_;
};

}  // namespace

kit::EncoderFactory RecordingEncoders::factory() {
    return [state = state_](const kit::EncoderSettings& settings) -> std::unique_ptr<kit::FrameEncoder> {
        std::size_t number = 0;
        {
            std::lock_guard lock(state->mutex);
            state->made.push_back(settings);
            // Taken after the push, so numbers start at 1 and the newest encoder's number equals
            // the size of the list; failLast() depends on that.
            number = state->made.size();
            ++state->running;
        }
        return std::make_unique<SilentEncoder>(
            [state, number](std::function<void(const kit::VideoCodecError&)> onError) {
                std::lock_guard lock(state->mutex);
                state->onErrorOf = number;
                state->onError = std::move(onError);
                state->changed.notify_all();
            },
            [state] {
                // Called from the encoder's destructor, so a hold blocks the thread destroying it.
                // The count drops only after the wait, and running() still includes an encoder
                // whose release is held.
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return !state->holding; });
                --state->running;
            });
    };
}

std::vector<kit::EncoderSettings> RecordingEncoders::made() const {
    std::lock_guard lock(state_->mutex);
    return state_->made;
}

int RecordingEncoders::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void RecordingEncoders::failLast() {
    std::function<void(const kit::VideoCodecError&)> onError;
    {
        std::unique_lock lock(state_->mutex);
        // An encoder is listed before it is given its error callback. With two made and only the
        // first one's callback kept, 1 is not 2 and this waits. With none made, 0 equals 0 and the
        // empty callback is skipped.
        state_->changed.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return state_->onErrorOf == state_->made.size(); });
        onError = state_->onError;
    }
    // Called without the mutex: the reaction may release the encoder on this thread, and that
    // release locks the same mutex.
    if (onError) onError(kit::VideoCodecError::encode(-22));
}

void RecordingEncoders::holdReleases() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
}

void RecordingEncoders::letReleasesGo() {
    std::lock_guard lock(state_->mutex);
    state_->holding = false;
    state_->changed.notify_all();
}

}  // namespace ov::app::testing
