// Loopback figures for one session between an engine host in this process
// and an engine viewer in a process of its own, through a local signalling
// server in a third: how long a video frame takes from the host's
// `send_frame` to the viewer's `on_frame` at a steady 60 frames per second,
// and how many frame bytes per second the session carries when frames go in
// as fast as it takes them; then what the viewer's messages cost the host's
// process in CPU time, each a pointer move or a key frame request, a
// thousand a second and as fast as the viewer sends them; directly, then
// through the local server's relay. Runs in private user and network
// namespaces where only loopback exists. Prints one JSON object per line.

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/host/session_loop.hpp"
#include "client/host/share_link.hpp"
#include "client/lib/runtime.hpp"
#include "proto/crypto/sealing.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/messages/codec.hpp"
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
    std::size_t paced_frames = 600;       // ten seconds at 60 per second
    std::size_t flooded_frames = 3000;    // 600 MB
    std::size_t flood_messages = 20'000;  // twenty seconds at a thousand a second
};

// The viewer's steady rate in the floods that have one.
constexpr double steady_messages_per_second = 1000;
// How long the host is watched doing nothing, for what its process costs
// when no message comes.
constexpr auto idle_watch = 3s;
// How often the session loop alone is measured.
constexpr int loop_runs = 5;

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

// The CPU time this process, the host's, has used so far, in seconds.
double process_cpu_seconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) throw std::runtime_error("getrusage failed");
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the pointer moves that reach the host's application and notes the
// flood's end mark, a move to the far corner.
class FloodWatch {
public:
    void moved(const proto::InputEvent& event) {
        const auto* move = std::get_if<proto::input::MouseMove>(&event);
        if (!move) return;
        if (move->x < 1.0F || move->y < 1.0F) {
            moves_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    // Waits for the end mark; gives the moves counted before it, and starts
    // a new count.
    std::size_t wait_end() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, delivery_limit, [&] { return ended_; })) {
            throw std::runtime_error("the flood's end did not arrive");
        }
        ended_ = false;
        return moves_.exchange(0);
    }

private:
    std::atomic<std::size_t> moves_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;  // guarded by mutex_
};

// The host process's CPU time while its viewer floods it, less what it
// costs when idle, per message the host took.
struct FloodCost {
    std::size_t taken = 0;
    double host_cpu_us_per_message = 0;
};

// What the host costs with nothing coming, in CPU seconds a second.
double idle_cpu_share() {
    const double cpu = process_cpu_seconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(idle_watch);
    return (process_cpu_seconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Has the viewer send `count` pointer moves or key frame requests,
// `per_second` of them a second or, with 0, as fast as it sends them (its
// queue then drops what finds it full). Key frame requests count as taken
// as sent; pointer moves as they reach the application.
FloodCost flood_cost(ov::testing::ViewerProcess& viewer, FloodWatch& watch, double idle_share,
                     bool pointer_moves, std::size_t count, double per_second) {
    const double cpu = process_cpu_seconds();
    const Clock::time_point start = Clock::now();
    viewer.flood(pointer_moves, count, per_second);
    const std::size_t moves = watch.wait_end();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double busy = process_cpu_seconds() - cpu - idle_share * seconds;
    const std::size_t taken = pointer_moves ? moves : count;
    if (taken == 0) throw std::runtime_error("no message reached the host");
    return {taken, busy / static_cast<double>(taken) * 1e6};
}

// The session loop alone, on the engine's runtime, handed `count` sealed
// pointer moves or key frame requests one at a time, as its reader hands
// them over, as fast as it takes them: this process's CPU time per message,
// the handing over included, with the messages sealed beforehand.
double loop_cpu_us_per_message(const std::shared_ptr<client::Shared>& shared, bool pointer_moves,
                               std::size_t count) {
    const proto::SecretKey key = proto::generate_secret();
    proto::Sealer sealer(key);
    std::vector<client::ViewerFrame> sealed;
    sealed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 1000) / 1000.0F;
        const proto::ViewerToHost message =
            pointer_moves ? proto::ViewerToHost(proto::to_host::Input{proto::input::MouseMove{x, 0.5F}})
                          : proto::ViewerToHost(proto::to_host::KeyframeRequest{});
        std::vector<std::uint8_t> body = proto::encode(message);
        if (!sealer.seal_in_place(body, 0).ok()) throw std::runtime_error("sealing failed");
        sealed.emplace_back(proto::FrameBody(std::move(body)));
    }

    auto control = client::make_control_queue();
    auto ends = client::make_bounded_queue<client::EndRequest>(1);
    auto channel = std::make_shared<client::ViewerChannel>(control.first, std::move(ends.first));
    auto frames = client::make_bounded_queue<client::ViewerFrame>(1);
    client::share::ShareWorker share(
        client::share_context(shared, channel, control.first, control.first, true, nullptr));
    client::SessionLoopInputs inputs{shared,
                                     "bench",
                                     true,
                                     channel,
                                     std::move(ends.second),
                                     control.first,
                                     std::move(frames.second),
                                     proto::Opener(key),
                                     std::move(share)};
    auto ended = asio::co_spawn(asio::make_strand(client::Runtime::get().executor()),
                                client::run_session_loop(std::move(inputs)), asio::use_future);

    const double cpu = process_cpu_seconds();
    for (client::ViewerFrame& frame : sealed) {
        if (!frames.first.push_blocking(std::move(frame)))
            throw std::runtime_error("the loop stopped taking");
    }
    // The last one taken is acted on before the end request is.
    channel->request_end({"bench over", false});
    if (ended.wait_for(delivery_limit) != std::future_status::ready)
        throw std::runtime_error("the loop did not end");
    return (process_cpu_seconds() - cpu) / static_cast<double>(count) * 1e6;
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
        run_floods(host, options);
    }

    void run_floods(ov::testing::LocalHost& host, const Options& options) {
        auto watch = std::make_shared<FloodWatch>();
        host.delegate->set_when_input([watch](const proto::InputEvent& event) { watch->moved(event); });
        const double idle_share = idle_cpu_share();
        struct Flood {
            const char* name;
            bool pointer_moves;
            double per_second;
        };
        for (const Flood flood : {Flood{"pointer_moves", true, steady_messages_per_second},
                                  Flood{"keyframe_requests", false, steady_messages_per_second},
                                  Flood{"pointer_moves_unpaced", true, 0}}) {
            const FloodCost cost = flood_cost(viewer, *watch, idle_share, flood.pointer_moves,
                                              options.flood_messages, flood.per_second);
            std::printf(
                "{\"name\":\"%s_%s\",\"sent\":%zu,\"per_second\":%.0f,\"taken\":%zu,"
                "\"host_idle_cpu_share\":%.4f,\"host_cpu_us_per_message\":%.2f}\n",
                relayed ? "relayed" : "direct", flood.name, options.flood_messages, flood.per_second,
                cost.taken, idle_share, cost.host_cpu_us_per_message);
        }
        // The loop's own share, the same on either path.
        if (!relayed) {
            for (const Flood flood :
                 {Flood{"pointer_moves", true, 0}, Flood{"keyframe_requests", false, 0}}) {
                // The least of a few runs: other work on the machine only
                // ever adds to a run's time.
                std::vector<double> runs;
                for (int run = 0; run < loop_runs; ++run) {
                    runs.push_back(loop_cpu_us_per_message(host.host.current(), flood.pointer_moves,
                                                           options.flood_messages));
                }
                std::sort(runs.begin(), runs.end());
                std::printf(
                    "{\"name\":\"session_loop_%s\",\"sent\":%zu,\"runs\":%d,\"cpu_us_per_message_least\":%."
                    "2f,"
                    "\"cpu_us_per_message_median\":%.2f}\n",
                    flood.name, options.flood_messages, loop_runs, runs.front(), runs[runs.size() / 2]);
            }
        }
        host.delegate->set_when_input(nullptr);
    }

    bool relayed;
    std::shared_ptr<FrameClock> clock;
    ov::testing::ServerProcess server;
    ov::testing::ViewerProcess viewer;
};

}  // namespace

// Arguments: frames sent at 60 per second, frames sent as fast as taken,
// messages in each flood of the viewer's.
int main(int argc, char** argv) {
    Options options;
    if (argc > 1) options.paced_frames = std::stoul(argv[1]);
    if (argc > 2) options.flooded_frames = std::stoul(argv[2]);
    if (argc > 3) options.flood_messages = std::stoul(argv[3]);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        if (options.paced_frames == 0 || options.flooded_frames == 0)
            throw std::invalid_argument("no frames");
        if (options.flood_messages == 0) throw std::invalid_argument("no messages");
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
