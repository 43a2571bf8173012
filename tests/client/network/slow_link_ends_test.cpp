// On a slow link (64 KB/s, 20 ms round trip) a peer that is gone is still
// given up within the limits: a path cut while a large message crosses, a
// viewer whose process stops, a host whose transport lives but whose session
// answers nothing, and a host or a viewer that stops reading while the other
// side has more to send.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/host/session_reasons.hpp"
#include "testing/peers/viewer_process.hpp"
#include "testing/scripted_viewer/scripted_viewer.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/slow_scripted_host.hpp"
#include "tests/client/network/synthetic_video.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 64,000 bytes of UDP payload a second each way, 10 ms each way.
const Impairment slow_link{.delay = 10ms, .rate_bps = 512'000};

// The texts of either side for a silent peer and for one that stopped reading.
constexpr std::string_view silent_text = client::viewer_silent_reason;
constexpr std::string_view stopped_reading_text = client::viewer_stalled_reason;
// How every lost connection's text begins on the viewer.
constexpr std::string_view lost_text = "conexión perdida";

// A receive window the link fills in about 8 s, so that a peer that stops
// reading holds the other side at its credit well within the test's time
// (our own 8 MiB take more than two minutes to fill at this rate).
std::shared_ptr<const proto::TransportConfig> small_window() {
    auto transport = std::make_shared<proto::TransportConfig>(*proto::transport_config());
    transport->stream_receive_window = 512 * kib;
    return transport;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST(SlowLinkEnds, APathCutWhileATextCrossesEndsBothSidesWithinTheirLimits) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net(slow_link);
    ASSERT_NO_FATAL_FAILURE(net.hold_session(20s));
    // 16 s of the link: a third of it has crossed at the cut.
    net.viewer->send_clipboard(patterned_text(1'000'000, 4));
    std::this_thread::sleep_for(5s);

    const auto cut = Clock::now();
    net.set_link({.loss = 1.0});
    const auto closed = net.viewer_delegate->wait_for("closed", 20s);
    const auto viewer_after = Clock::now() - cut;
    ASSERT_TRUE(closed) << "the viewer kept its session";
    EXPECT_EQ(closed->text, silent_text);
    // The host's last bytes still in the link's queue arrive within a second.
    EXPECT_GE(viewer_after, 9500ms);
    EXPECT_LE(viewer_after, 15s);

    // What waited in the link's queue towards the host (at most 4 s of it)
    // still arrives after the cut: the host's 15 s run from its last byte.
    const auto gone = net.delegate->wait_for("disconnected session-7 ", 30s);
    const auto host_after = Clock::now() - cut;
    ASSERT_TRUE(gone) << "the host kept its session";
    EXPECT_EQ(*gone, "disconnected session-7 " + std::string(silent_text));
    EXPECT_GE(host_after, 14s);
    EXPECT_LE(host_after, 24s);
    std::printf("[ path cut ] viewer ended %.1f s and host %.1f s after the cut\n", seconds(viewer_after),
                seconds(host_after));
}

TEST(SlowLinkEnds, AViewerWhoseProcessStopsWhileVideoGoesToItIsGivenUpByTheHost) {
    OV_POOR_NETWORK_TEST();
    // Forked before this process starts the engine's runtime.
    ViewerProcess viewer;
    PoorNetwork net(slow_link);
    const std::string sid = "session-9";
    viewer.begin_connect(net.server_info(), false, [&](const proto::PublicKey& viewer_key) {
        return ViewerGrant{net.grant(sid, viewer_key), net.identity.public_key};
    });
    viewer.wait_connected(false);
    ASSERT_TRUE(net.delegate->wait_for("connected " + sid, 20s));
    FrameFeed video(net.host, lowest_rate_frame_bytes);
    std::this_thread::sleep_for(3s);

    // As a machine that sleeps: nothing of the viewer arrives any more.
    viewer.pause();
    const auto stopped = Clock::now();
    const auto gone = net.delegate->wait_for("disconnected " + sid, 30s);
    const auto after = Clock::now() - stopped;
    viewer.resume();
    ASSERT_TRUE(gone) << "the host kept a viewer that stopped";
    EXPECT_EQ(*gone, "disconnected " + sid + " " + std::string(silent_text));
    EXPECT_GE(after, 14s);
    EXPECT_LE(after, 21s);
    std::printf("[ viewer stops ] host ended it %.1f s after it stopped\n", seconds(after));

    // Let go on, the viewer finds the host's close waiting: the host's own
    // rule ended the session, which neither person chose, so the viewer
    // reads a lost connection, one it connects again.
    std::vector<std::string> closed;
    const bool read = eventually(
        [&] {
            closed = viewer.take_reports("closed");
            return !closed.empty();
        },
        15s);
    ASSERT_TRUE(read) << "the viewer kept its session";
    EXPECT_TRUE(closed.front().starts_with(lost_text)) << closed.front();
}

TEST(SlowLinkEnds, AHostWhoseTransportLivesButWhoseSessionAnswersNothingIsGivenUp) {
    OV_POOR_NETWORK_TEST();
    // The scripted host's transport acknowledges every ping; it never echoes one.
    SlowScriptedHost net(slow_link);
    ASSERT_NO_FATAL_FAILURE(net.hold_session());
    const auto connected = Clock::now();
    const auto closed = net.delegate->wait_for("closed", 30s);
    const auto after = Clock::now() - connected;
    ASSERT_TRUE(closed) << "the viewer kept a session that answers nothing";
    EXPECT_EQ(closed->text, silent_text);
    EXPECT_GE(after, 9s);
    EXPECT_LE(after, 16s);
    std::printf("[ hung host ] viewer ended %.1f s after the host's last message\n", seconds(after));
}

TEST(SlowLinkEnds, AHostThatStopsReadingEndsTheViewersSession) {
    OV_POOR_NETWORK_TEST();
    SlowScriptedHost net(slow_link, {.stops_reading = true, .transport = small_window()});
    ASSERT_NO_FATAL_FAILURE(net.hold_session());
    // The host goes on talking; only the viewer's text waits for it.
    net.viewer->send_clipboard(patterned_text(1'000'000, 5));
    const auto sent = Clock::now();
    std::optional<client::Event> closed;
    while (!closed && Clock::now() - sent < 60s) {
        ASSERT_TRUE(net.host->send(proto::to_viewer::ControlAllowed{true}));
        closed = net.delegate->wait_for("closed", 1s);
    }
    const auto after = Clock::now() - sent;
    ASSERT_TRUE(closed) << "the viewer kept a session whose host reads nothing";
    EXPECT_EQ(closed->text, stopped_reading_text);
    std::printf("[ host stops reading ] viewer ended %.1f s after its text\n", seconds(after));
}

TEST(SlowLinkEnds, AViewerThatStopsReadingWhileVideoGoesToItIsEndedByTheHost) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net(slow_link);
    const std::string sid = "session-9";
    auto viewer = must(ScriptedViewer::connect(net.server_info()));
    ASSERT_TRUE(viewer->ask(net.grant(sid, viewer->key().public_key)));
    const auto info = viewer->wait_peer_info(20s);
    ASSERT_TRUE(info);
    ASSERT_TRUE(viewer->open_direct(*info, small_window()).ok());
    ASSERT_TRUE(viewer->send_plain(viewer->hello(*info)));
    ASSERT_TRUE(viewer->finish_handshake(net.identity.public_key, sid).ok());
    ASSERT_TRUE(net.delegate->wait_for("connected " + sid, 20s));

    FrameFeed video(net.host, lowest_rate_frame_bytes);
    ASSERT_TRUE(viewer->next_of<proto::to_viewer::Frame>(20s)) << "no video came";
    viewer->stop_reading();
    const auto stopped = Clock::now();
    // The viewer still pings every second, as ours do.
    std::optional<std::string> ended;
    for (std::uint64_t ping = 0; !ended && Clock::now() - stopped < 60s; ++ping) {
        (void)viewer->send(proto::to_host::Ping{ping});
        ended = net.delegate->wait_for("disconnected " + sid, 1s);
    }
    const auto after = Clock::now() - stopped;
    ASSERT_TRUE(ended) << "the host kept a viewer that reads nothing";
    EXPECT_EQ(*ended, "disconnected " + sid + " " + std::string(stopped_reading_text));
    std::printf("[ viewer stops reading ] host ended it %.1f s after it stopped\n", seconds(after));
}

}  // namespace
}  // namespace ov::testing
