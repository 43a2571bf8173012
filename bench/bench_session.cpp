// Loopback figures for one session between an engine host in this process
// and an engine viewer in a process of its own, through a local signalling
// server in a third: how long a video frame takes from the host's
// `send_frame` to the viewer's `on_frame` at a steady 60 frames per second,
// and how many frame bytes per second the session carries when frames go in
// as fast as it takes them; directly, then through the local server's relay.
// Runs in private user and network namespaces where only loopback exists.
// Prints one JSON object per line.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/engines/local_host.hpp"
#include "testing/netns/private_loopback.hpp"
#include "testing/peers/server_process.hpp"
#include "testing/peers/viewer_process.hpp"

namespace {

using namespace ov;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t frame_bytes = 200'000;
constexpr auto frame_period = std::chrono::microseconds(1'000'000 / 60);
constexpr auto delivery_limit = 10s;
// Frames offered and not yet arrived, at most, while flooding: room for those
// the host lets wait in its queue and a few more on the wire.
constexpr std::size_t flood_window = 8;

struct Options {
    std::size_t paced_frames = 600;     // ten seconds at 60 per second
    std::size_t flooded_frames = 3000;  // 600 MB
};

// When each frame arrived at the viewer, by sequence number.
class FrameClock {
public:
    explicit FrameClock(std::size_t frames) : arrivals_(frames) {}

    void arrived(std::uint64_t sequence, Clock::time_point when) {
        {
            std::lock_guard lock(mutex_);
            if (sequence < arrivals_.size()) arrivals_[sequence] = when;
            ++received_;
        }
        changed_.notify_all();
    }

    // Waits until more than `count` frames have arrived in all.
    void wait_more_than(std::size_t count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, delivery_limit, [&] { return received_ > count; })) {
            throw std::runtime_error("frames stopped arriving");
        }
    }

    void wait_for_all(std::size_t count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, delivery_limit, [&] { return received_ >= count; })) {
            throw std::runtime_error("frames went missing");
        }
    }

    std::size_t received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

    std::optional<Clock::time_point> arrival(std::uint64_t sequence) const {
        std::lock_guard lock(mutex_);
        return arrivals_.at(sequence);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<Clock::time_point>> arrivals_;
    std::size_t received_ = 0;
};

// Every frame is a key frame, so that a frame the host drops for want of
// room leaves the next one sendable. The data is copied from one pattern, as
// an encoder's output is handed over, rather than computed for each frame.
proto::VideoFrame video_frame(std::uint64_t sequence) {
    static const std::vector<std::uint8_t> pattern = [] {
        std::vector<std::uint8_t> bytes(frame_bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
        return bytes;
    }();
    proto::VideoFrame frame;
    frame.sequence = sequence;
    frame.keyframe = true;
    frame.width = 1920;
    frame.height = 1080;
    frame.data = pattern;
    return frame;
}

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double fraction) {
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

struct Latency {
    double p50_ms = 0;
    double p99_ms = 0;
    std::size_t dropped = 0;
};

// Frames 0 .. count-1 at 60 per second, each timed from `send_frame` to its arrival.
Latency paced_latency(ov::testing::LocalHost& engines, FrameClock& clock, std::size_t count) {
    std::vector<std::optional<Clock::time_point>> sent(count);
    std::size_t delivered = 0;
    const Clock::time_point start = Clock::now();
    for (std::uint64_t sequence = 0; sequence < count; ++sequence) {
        std::this_thread::sleep_until(start + sequence * frame_period);
        proto::VideoFrame frame = video_frame(sequence);
        const Clock::time_point before = Clock::now();
        if (engines.host.send_frame(std::move(frame))) {
            sent[sequence] = before;
            ++delivered;
        }
    }
    clock.wait_for_all(delivered);

    std::vector<double> millis;
    for (std::uint64_t sequence = 0; sequence < count; ++sequence) {
        if (!sent[sequence]) continue;
        const auto arrived = clock.arrival(sequence);
        if (!arrived) throw std::runtime_error("a frame arrived out of its place");
        millis.push_back(std::chrono::duration<double, std::milli>(*arrived - *sent[sequence]).count());
    }
    std::sort(millis.begin(), millis.end());
    return {percentile(millis, 0.50), percentile(millis, 0.99), count - delivered};
}

// Frames `first` .. `first`+count-1 as fast as the session takes them: at
// most `flood_window` frames on their way at a time, and a frame the host
// refuses is offered again once another one has arrived. Megabytes (10^6) of
// frame data per second, from the first offer to the last arrival.
double flooded_megabytes_per_second(ov::testing::LocalHost& engines, FrameClock& clock, std::uint64_t first,
                                    std::size_t count) {
    std::size_t offered = clock.received();  // every earlier frame has arrived
    const std::size_t expected = offered + count;
    const Clock::time_point start = Clock::now();
    for (std::uint64_t sequence = first; sequence < first + count; ++sequence) {
        if (offered >= flood_window) clock.wait_more_than(offered - flood_window);
        for (;;) {
            const std::size_t received = clock.received();
            if (engines.host.send_frame(video_frame(sequence))) break;
            clock.wait_more_than(received);
        }
        ++offered;
    }
    clock.wait_for_all(expected);
    const auto last = clock.arrival(first + count - 1);
    if (!last) throw std::runtime_error("the last frame did not arrive");
    const double seconds = std::chrono::duration<double>(*last - start).count();
    return static_cast<double>(count * frame_bytes) / seconds / 1e6;
}

// One path's figures, with the server and the viewer each in a process of
// its own.
struct PathRun {
    PathRun(bool relayed, const Options& options)
        : relayed(relayed),
          clock(std::make_shared<FrameClock>(options.paced_frames + options.flooded_frames)),
          viewer([clock = clock](std::uint64_t sequence, Clock::time_point when) {
              clock->arrived(sequence, when);
          }) {}

    void run(const Options& options) {
        ov::testing::LocalHost host(server.fixture());
        viewer.connect(host, relayed);
        const Latency latency = paced_latency(host, *clock, options.paced_frames);
        const double throughput =
            flooded_megabytes_per_second(host, *clock, options.paced_frames, options.flooded_frames);
        std::printf(
            "{\"name\":\"%s\",\"frame_bytes\":%zu,\"paced_frames\":%zu,\"paced_dropped\":%zu,"
            "\"frame_latency_ms_p50\":%.3f,\"frame_latency_ms_p99\":%.3f,\"flooded_frames\":%zu,"
            "\"frames_MBps\":%.1f}\n",
            relayed ? "relayed" : "direct", frame_bytes, options.paced_frames, latency.dropped,
            latency.p50_ms, latency.p99_ms, options.flooded_frames, throughput);
    }

    bool relayed;
    std::shared_ptr<FrameClock> clock;
    ov::testing::ServerProcess server;
    ov::testing::ViewerProcess viewer;
};

}  // namespace

// Arguments: frames sent at 60 per second, frames sent as fast as taken.
int main(int argc, char** argv) {
    Options options;
    if (argc > 1) options.paced_frames = std::stoul(argv[1]);
    if (argc > 2) options.flooded_frames = std::stoul(argv[2]);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        if (options.paced_frames == 0 || options.flooded_frames == 0)
            throw std::invalid_argument("no frames");
        testing::enter_private_loopback();
        // Every other process is forked before the host starts its runtime.
        PathRun direct(false, options);
        PathRun relayed(true, options);
        direct.run(options);
        relayed.run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session: %s\n", e.what());
        return 1;
    }
    return 0;
}
