// A relayed session on a slow link (64 KB/s, 20 ms round trip) whose host is
// cut off, as a machine that sleeps, while its video overruns the link: the
// relay delivers only the little it holds, so the viewer hears the host fall
// silent and gives it up by its own rule, before the server would have
// noticed the host gone and reset the stream.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "client/host/session_reasons.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/synthetic_video.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 64,000 bytes of UDP payload a second each way, 10 ms each way.
const Impairment slow_link{.delay = 10ms, .rate_bps = 512'000};

// How a client reaches `server` through `path`.
client::ServerInfo through(client::ServerInfo server, const ImpairmentRelay& path) {
    server.host = path.address().address().to_string();
    server.port = path.address().port();
    return server;
}

// A server with the host's path to it: a relay of its own, unimpaired until
// the test cuts it. Made before the host, which registers through it.
struct HostBehindAPath {
    HostBehindAPath()
        : server_side(lan_address),
          host_path(server_side.server->local_endpoint(),
                    {.up = {}, .down = {}, .seed = impairment_seed() + 2, .front = lan_address}) {
        server_side.remote = through(server_side.server->server_info(), host_path);
    }

    ServerFixture server_side;  // handed to the engines
    ImpairmentRelay host_path;
};

// An engine host behind its own path and an engine viewer that reaches the
// server over a slow link and the host only through the server's relay.
struct RelayedOverASlowLink : ViewerRecording, HostBehindAPath, TwoEngines {
    RelayedOverASlowLink()
        : ViewerRecording{std::make_shared<client::RecordingDelegate>()},
          TwoEngines(viewer_delegate, std::move(server_side)),
          viewer_path(server->local_endpoint(),
                      {.up = slow_link, .down = slow_link, .seed = impairment_seed(), .front = lan_address}) {
    }

    void hold_session() {
        viewer->set_force_relay(true);
        const auto token = grant(session_id, viewer->new_session_key());
        ASSERT_TRUE(
            viewer->connect(through(server->server_info(), viewer_path), token, identity.public_key).ok());
        ASSERT_TRUE(viewer_delegate->wait_for("connected", 20s));
        ASSERT_TRUE(delegate->wait_for(std::string("connected ") + session_id));
    }

    ImpairmentRelay viewer_path;
};

TEST(RelayedSlowLink, AHostCutOffWhileItsVideoOverrunsTheLinkIsGivenUpByTheViewer) {
    OV_POOR_NETWORK_TEST();
    RelayedOverASlowLink net;
    ASSERT_NO_FATAL_FAILURE(net.hold_session());
    // Eight times what the link carries.
    FrameFeed video(net.host, lowest_rate_frame_bytes);
    std::this_thread::sleep_for(5s);

    const auto cut = Clock::now();
    net.host_path.set_both({.loss = 1.0});
    const auto closed = net.viewer_delegate->wait_for("closed", 40s);
    const auto after = Clock::now() - cut;
    ASSERT_TRUE(closed) << "the viewer kept a session whose host is gone";
    // Not the relay's reset once the server gave the host up (its idle
    // timeout, 20 s).
    EXPECT_EQ(closed->text, client::viewer_silent_reason);
    EXPECT_LE(after, 19s);
    std::printf("[ relayed host cut ] viewer ended %.1f s after the cut\n",
                std::chrono::duration<double>(after).count());
}

}  // namespace
}  // namespace ov::testing
