// Several viewer sessions decoding at once in one process, each through a
// remote receiver of its own as the viewer's sessions do. Usage:
//   bench_receivers [sessions [width height]]   (4 sessions at 3840 × 2160 unless given)
// Prints one JSON line per case:
// - "alone" and "at_once": one session, then `sessions` sessions at once,
//   each fed our encoder's HEVC stream of the synthetic picture one frame at
//   a time, the next as soon as the last one's picture is out;
//   frame_ms_p50/p90 from a frame handed to the receiver to its picture,
//   over all the sessions' frames.
// - "beside_slow": with two decoders lost before (decodes that never came
//   back), a session fed a 1080p stream at 30 frames a second, one frame at
//   a time, beside a session whose every decode takes 1 s; its pictures a
//   second over 8 s, and whether it was stopped.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "bench/synthetic_stream.hpp"
#include "kit/display/remote_receiver.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kBitrate1080p = 12'000'000;
constexpr int kFps = 30;
constexpr int kFrames = 150;
constexpr auto kSlowDecode = 1s;
constexpr auto kBesideSlowRun = 8s;
constexpr std::size_t kLostBefore = 2;

std::vector<EncodedFrame> encodeStream(int width, int height, int frames) {
    const std::int64_t bitrate = kBitrate1080p * width / 1920 * height / 1080;
    return encodeSyntheticStream({VideoCodec::hevc, width, height, kFps, bitrate, 10.0}, frames);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(static_cast<double>(values.size() - 1) * p)];
}

// Where decodes that never come back wait, until the program's end lets them out.
class Latch {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// A decoder that waits before each decode: for `delay`, or for `latch` to open.
class WaitingDecoder final : public FrameDecoder {
public:
    explicit WaitingDecoder(std::function<void()> wait)
        : wait_(std::move(wait)), decoder_(makeVideoDecoder()) {}

    void decode(const EncodedFrame& frame,
                const std::function<void(const DecodedFrame&)>& onPicture) override {
        wait_();
        decoder_->decode(frame, onPicture);
    }

private:
    std::function<void()> wait_;
    std::unique_ptr<FrameDecoder> decoder_;
};

// One session: a receiver fed one frame at a time.
class Session {
public:
    Session(FrameDecoderFactory decoders, std::shared_ptr<LostDecoders> lost,
            std::chrono::milliseconds timeLimit = ReceiverDecoding::kTimeLimit)
        : receiver_({std::move(decoders), timeLimit, std::move(lost)}) {
        receiver_.setOnDecoded([this](const DecodedFrame&) {
            std::lock_guard lock(mutex_);
            ++pictures_;
            changed_.notify_all();
        });
        receiver_.setOnStopped([this](RemoteReceiver::Stop) {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        });
    }

    // Hands the receiver `frame` and waits for its picture: the time it
    // took, or nothing once the receiver has stopped.
    std::optional<double> decode(const EncodedFrame& frame) {
        std::unique_lock lock(mutex_);
        const std::size_t before = pictures_;
        const auto start = Clock::now();
        lock.unlock();
        receiver_.receive(frame);
        lock.lock();
        changed_.wait(lock, [&] { return pictures_ > before || stopped_; });
        if (stopped_) return std::nullopt;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t pictures_ = 0;
    bool stopped_ = false;
    RemoteReceiver receiver_;  // last: its callbacks use the fields above
};

// The frame times of `sessions` sessions decoding `stream` at once, each its whole stream.
std::vector<double> decodeAtOnce(const std::vector<EncodedFrame>& stream, int sessions) {
    const auto lost = std::make_shared<LostDecoders>(LostDecoders::kProcessBound);
    std::mutex mutex;
    std::vector<double> times;
    std::vector<std::thread> feeders;
    for (int s = 0; s < sessions; ++s) {
        feeders.emplace_back([&] {
            Session session(makeVideoDecoder, lost);
            std::vector<double> own;
            for (const EncodedFrame& frame : stream) {
                const std::optional<double> ms = session.decode(frame);
                if (!ms) break;
                own.push_back(*ms);
            }
            std::lock_guard lock(mutex);
            times.insert(times.end(), own.begin(), own.end());
        });
    }
    for (std::thread& feeder : feeders) feeder.join();
    return times;
}

void printAtOnce(const char* name, const std::vector<EncodedFrame>& stream, int sessions) {
    const std::vector<double> times = decodeAtOnce(stream, sessions);
    const std::size_t expected = stream.size() * static_cast<std::size_t>(sessions);
    std::printf(
        "{\"case\": \"%s\", \"sessions\": %d, \"width\": %d, \"height\": %d, \"frames\": %zu, "
        "\"decoded\": %zu, \"frame_ms_p50\": %.2f, \"frame_ms_p90\": %.2f}\n",
        name, sessions, stream.front().width, stream.front().height, expected, times.size(),
        times.empty() ? 0.0 : percentile(times, 0.5), times.empty() ? 0.0 : percentile(times, 0.9));
    std::fflush(stdout);
}

// Loses `count` decoders in `lost`: sessions whose decode waits on `never`.
void loseDecoders(const std::shared_ptr<LostDecoders>& lost, Latch& never, const EncodedFrame& frame,
                  std::size_t count) {
    while (lost->count() < count) {
        Session stuck([&never] { return std::make_unique<WaitingDecoder>([&never] { never.wait(); }); }, lost,
                      100ms);
        stuck.decode(frame);
    }
}

void printBesideSlow() {
    const std::vector<EncodedFrame> stream = encodeStream(1920, 1080, kFps * 10);
    const auto lost = std::make_shared<LostDecoders>(LostDecoders::kProcessBound);
    Latch never;
    loseDecoders(lost, never, stream.front(), kLostBefore);

    std::atomic<bool> done = false;
    std::thread slowFeeder([&] {
        Session slow(
            [] { return std::make_unique<WaitingDecoder>([] { std::this_thread::sleep_for(kSlowDecode); }); },
            lost);
        for (std::size_t i = 0; !done && slow.decode(stream[i % stream.size()]); ++i) {
        }
    });
    Session honest(makeVideoDecoder, lost);
    const auto framePeriod = std::chrono::duration_cast<Clock::duration>(1s) / kFps;
    const auto start = Clock::now();
    std::size_t pictures = 0;
    bool stopped = false;
    for (std::size_t i = 0; i < stream.size() && Clock::now() - start < kBesideSlowRun; ++i) {
        std::this_thread::sleep_until(start + framePeriod * static_cast<long>(i));
        if (!honest.decode(stream[i])) {
            stopped = true;
            break;
        }
        ++pictures;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    slowFeeder.join();
    never.open();
    std::printf(
        "{\"case\": \"beside_slow\", \"lost_before\": %zu, \"slow_decode_ms\": %lld, "
        "\"pictures_per_s\": %.1f, \"stopped\": %s}\n",
        kLostBefore, static_cast<long long>(std::chrono::milliseconds(kSlowDecode).count()),
        static_cast<double>(pictures) / seconds, stopped ? "true" : "false");
}

}  // namespace
}  // namespace ov::kit

int main(int argc, char** argv) {
    using namespace ov::kit;
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 4;
    const int width = argc > 3 ? std::atoi(argv[2]) : 3840;
    const int height = argc > 3 ? std::atoi(argv[3]) : 2160;
    if (sessions < 1 || width < 64 || height < 64) {
        std::fprintf(stderr, "usage: %s [sessions [width height]]\n", argv[0]);
        return 2;
    }
    const std::vector<EncodedFrame> stream = encodeStream(width, height, kFrames);
    printAtOnce("alone", stream, 1);
    printAtOnce("at_once", stream, sessions);
    printBesideSlow();
    return 0;
}
