// A host that stays but stops reading ends the viewer's session with a text;
// a host that reads, however slowly, does not.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "client/viewer/send_watch.hpp"
#include "tests/client/net/read_stall_cases.hpp"
#include "tests/client/viewer/session_harness.hpp"

namespace ov::client::viewer {
namespace {

using namespace std::chrono_literals;
using testing_session::SessionHarness;
using Clock = SendWatch::Clock;

constexpr std::string_view stalled_text = "el otro equipo ha dejado de recibir datos";

// Pings fill the stream fast; only the stall limit can end the session.
ViewerTiming stall_timing() {
    ViewerTiming timing;
    timing.ping_period = 10ms;
    timing.silence = 1h;
    timing.send_stall = 1s;
    return timing;
}

TEST(ViewerSendStall, AHostThatStopsReadingEndsTheSessionWithAText) {
    // Two writes fill the viewer's stream; the host never reads them.
    SessionHarness h(stall_timing(), 2);
    h.start();
    auto end = h.end(10s);
    ASSERT_TRUE(end.has_value()) << "the session waited on for a host that reads nothing";
    ASSERT_FALSE(end->ok());
    EXPECT_EQ(end->error().text(), stalled_text);
}

TEST(ViewerSendStall, AHostThatReadsSlowerThanTheViewerWritesKeepsTheSession) {
    SessionHarness h(stall_timing(), 2);
    h.start();
    // Each read lets one more write go: the stream takes something well
    // within the limit every time, for twice the limit.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(h.host_reads());
    }
    EXPECT_FALSE(h.end(0ms).has_value());
}

// A transport that holds bytes the host has not let it send.
struct Transport {
    std::shared_ptr<proto::SendProgress> progress = std::make_shared<proto::SendProgress>();
    SendWatch watch{progress};
};

TEST(ViewerSendWatch, WithATransportTheHostStallsOnlyWhenItTakesNothingForTheLimit) {
    ov::testing::read_stall::expect_cases(
        [](std::shared_ptr<const proto::SendProgress> transport) {
            return std::make_unique<SendWatch>(std::move(transport));
        },
        [](SendWatch& watch, Clock::time_point now) {
            return watch.stalled(now, ov::testing::read_stall::limit);
        });
}

TEST(ViewerSendWatch, WithATransportAWriteThatCompletesIsNotTaken) {
    // A host that reads nothing lets the transport buffer small writes:
    // their completing must not hide that nothing leaves.
    const Clock::time_point t0 = Clock::now();
    Transport t;
    t.progress->written = 5000;
    EXPECT_FALSE(t.watch.stalled(t0, 15s));
    for (int second = 1; second <= 20; ++second) {
        t.watch.write_started(t0 + std::chrono::seconds(second));
        t.progress->written += 40;
        t.watch.write_done(t0 + std::chrono::seconds(second));
    }
    EXPECT_TRUE(t.watch.stalled(t0 + 20s, 15s));
}

}  // namespace
}  // namespace ov::client::viewer
