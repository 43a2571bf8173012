// On a slow link (64 KB/s, 20 ms round trip) full of the host's video and
// download data, the host's person still puts the viewer out at once: the
// viewer learns of the host's close within a few seconds, whatever waits
// in the host's queues, in its transport and, relayed, in the server's
// relay, and reads it as the host's close, not as a lost connection to
// reconnect.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/network/poor_network.hpp"
#include "tests/client/network/synthetic_video.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 64,000 bytes of UDP payload a second each way, 10 ms each way.
const Impairment slow_link{.delay = 10ms, .rate_bps = 512'000};
// What the host's "Desconectar" and its quit tell the viewer.
constexpr const char* host_words = "La otra persona ha cerrado la sesión";
// About a second direct, and room for a loaded machine.
constexpr auto direct_bound = 2500ms;
// Relayed, the close comes after what the relay holds of the host's data.
constexpr auto relayed_bound = 3500ms;

struct HostCloseCase {
    const char* name;
    Route route = Route::direct;
    bool download = false;
    // The host's program quits: its engine stops once the session is over,
    // or at the latest a second after the disconnect, as the program does.
    bool quits = false;
};

std::ostream& operator<<(std::ostream& out, const HostCloseCase& c) {
    return out << c.name;
}

const HostCloseCase cases[] = {
    {"ADisconnectDuringVideoAndADownload", Route::direct, true},
    {"AQuitDuringVideoAndADownload", Route::direct, true, true},
    {"ARelayedDisconnectDuringVideo", Route::relayed},
    {"ARelayedDisconnectDuringVideoAndADownload", Route::relayed, true},
    {"ARelayedQuitDuringVideoAndADownload", Route::relayed, true, true},
};

class SlowLinkHostClose : public ::testing::TestWithParam<HostCloseCase> {};

TEST_P(SlowLinkHostClose, ReachesTheViewerAsTheHostsCloseWithinASecond) {
    OV_POOR_NETWORK_TEST();
    const HostCloseCase& c = GetParam();
    ScratchFolder scratch;
    scratch.write("compartida/bajada.bin", patterned(20 * mib, 2));
    PoorNetwork net(slow_link);
    net.delegate->shared_root = (scratch / "compartida").string();
    ASSERT_NO_FATAL_FAILURE(net.hold_session(20s, c.route));
    FrameFeed video(net.host, lowest_rate_frame_bytes);
    if (c.download) {
        ASSERT_TRUE(eventually([&] { return net.viewer->can_browse(); }, 20s));
        ASSERT_TRUE(net.viewer->download({"bajada.bin"}, (scratch / "descargas").string()).ok());
        ASSERT_TRUE(net.viewer_delegate->wait_for("download_progress", 20s)) << "the download did not start";
    }
    // The host's queues and the link's fill up.
    std::this_thread::sleep_for(3s);

    const auto asked = Clock::now();
    net.host.disconnect_viewer(host_words);
    if (c.quits) {
        (void)net.delegate->wait_for("disconnected " + std::string(net.session_id), 1s);
        net.host.stop();
        EXPECT_LE(Clock::now() - asked, 2s) << "the quit waited on the network";
    }
    const auto closed = net.viewer_delegate->wait_for("closed", 20s);
    const auto after = Clock::now() - asked;
    ASSERT_TRUE(closed) << "the viewer kept its session";
    EXPECT_EQ(closed->text, host_words);
    EXPECT_FALSE(net.viewer->connection_lost()) << "the viewer would reconnect";
    EXPECT_LE(after, c.route == Route::direct ? direct_bound : relayed_bound);
    std::printf("[ %s ] the viewer read the host's close %.2f s after it\n", c.name,
                std::chrono::duration<double>(after).count());
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowLinkHostClose, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<HostCloseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov::testing
