// The viewer's silence rule counts only time in which nothing of the host
// comes: no byte of its stream, and no acknowledgement of the viewer's,
// unless a ping the host's transport acknowledged has waited for its echo
// for the limit.
#include "client/viewer/host_silence.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
using Clock = HostSilence::Clock;

constexpr auto limit = 10s;
constexpr std::uint64_t big_message = 1'000'000;
// The sealed size of a ping on the viewer's stream.
constexpr std::uint64_t ping_bytes = 40;

// The time carried by the ping the viewer writes at `ms`.
std::uint64_t time_us_of(std::int64_t ms) {
    return static_cast<std::uint64_t>(ms) * 1000 + 1;
}

// The session's two streams and the pings the viewer has written, moved by
// a case as the seconds go by.
struct Session {
    Clock::time_point t0 = Clock::time_point{} + 1h;
    std::shared_ptr<proto::RecvProgress> host_stream = std::make_shared<proto::RecvProgress>();
    std::shared_ptr<proto::SendProgress> viewer_stream = std::make_shared<proto::SendProgress>();
    std::shared_ptr<PingLog> pings = std::make_shared<PingLog>();

    // The viewer writes a ping at `ms`.
    void ping(std::int64_t ms) {
        viewer_stream->written += ping_bytes;
        pings->written(time_us_of(ms), viewer_stream->written.load(), t0 + std::chrono::milliseconds(ms));
    }
    // The host's echo of the ping written at `ping_ms` arrives at `ms`.
    void echo(std::int64_t ping_ms, std::int64_t ms) {
        host_stream->arrived += 20;
        pings->echoed(time_us_of(ping_ms), t0 + std::chrono::milliseconds(ms));
    }
};

struct Case {
    const char* what;
    // What happens at `ms` after the reader started waiting; called every
    // quarter second, in order. The viewer pings every second, right after.
    std::function<void(Session&, std::int64_t ms)> at;
    // Whether the host counts as silent 20 s on.
    bool silent;
};

// 64,000 bytes a second: a quarter second's worth.
constexpr std::uint64_t quarter_at_64k = 16'000;

const Case cases[] = {
    {"a message of the host's arriving slowly for 20 s, the pings waiting behind the viewer's own",
     [](Session& s, std::int64_t) { s.host_stream->arrived += quarter_at_64k; }, false},
    {"the viewer's big message acknowledged while the host's stream is quiet",
     [](Session& s, std::int64_t ms) {
         if (ms == 0) s.viewer_stream->written += big_message;
         s.viewer_stream->acked =
             std::min<std::uint64_t>(s.viewer_stream->acked + quarter_at_64k, big_message);
     },
     false},
    {"a host that echoes every ping and says nothing else",
     [](Session& s, std::int64_t ms) {
         if (ms % 1000 == 250) {
             s.viewer_stream->acked = s.viewer_stream->written.load();
             s.echo(ms - 250, ms);
         }
     },
     false},
    {"pings acknowledged, each echoed 8 s later behind the host's backlog",
     [](Session& s, std::int64_t ms) {
         s.viewer_stream->acked = s.viewer_stream->written.load();
         if (ms >= 8000 && ms % 1000 == 0) s.echo(ms - 8000, ms);
     },
     false},
    {"pings acknowledged by the host's transport and never echoed",
     [](Session& s, std::int64_t) { s.viewer_stream->acked = s.viewer_stream->written.load(); }, true},
    {"nothing of the host: no byte, no acknowledgement", [](Session&, std::int64_t) {}, true},
};

TEST(ViewerHostSilence, OnlyTimeWithoutAnySignOfTheHostCounts) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        HostSilence silence(s.host_stream, s.viewer_stream, s.pings, limit, s.t0);
        bool silent = false;
        for (std::int64_t ms = 0; ms <= 20'000; ms += 250) {
            c.at(s, ms);
            if (ms % 1000 == 0) s.ping(ms);
            const Clock::time_point now = s.t0 + std::chrono::milliseconds(ms);
            silent = now - silence.since(s.t0, now) >= limit;
            if (ms < std::chrono::milliseconds(limit).count()) {
                ASSERT_FALSE(silent) << "at " << ms << " ms";
            }
        }
        EXPECT_EQ(silent, c.silent);
    }
}

TEST(ViewerHostSilence, AWholeMessageReadEndsASilence) {
    // Streams without a transport: whole messages are all there is to go by.
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    HostSilence silence(nullptr, nullptr, std::make_shared<PingLog>(), limit, t0);
    EXPECT_EQ(silence.since(t0, t0 + 9s), t0);
    EXPECT_EQ(silence.since(t0 + 9s, t0 + 15s), t0 + 9s);
}

}  // namespace
}  // namespace ov::client::viewer
