// A viewer that stops reading while its requests wait holds nothing of the
// host: its session ends when asked, or by itself though no frame is sent,
// and the host goes on taking others and hearing its server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "client/host/session_reasons.hpp"
#include "tests/client/host/session_fixture.hpp"
#include "tests/client/host/session_paths.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::Path;
using testing::SessionFixture;

// What waits unsent in the viewer's transport once the host takes nothing more.
constexpr std::size_t untaken_backlog = 256 * 1024;

class HostStalledViewer : public ::testing::TestWithParam<Path> {};

// Admits `sid` on the case's path and stops its viewer reading with
// requests waiting: each asks for the listing of a missing folder whose
// 4,000-byte path the answer repeats, until the host, its answers going
// nowhere, takes no more requests.
SessionFixture::Admitted stalled_viewer(SessionFixture& f, const std::string& sid, bool direct) {
    auto admitted = f.admit(sid, direct);
    admitted.viewer->stop_reading();
    const proto::ViewerToHost browse = proto::to_host::Browse{1, "/" + std::string(3999, 'x')};
    const auto sent = admitted.viewer->send_until_host_stops_taking(browse, untaken_backlog, 120s);
    EXPECT_TRUE(sent.has_value()) << "the host kept taking requests";
    return admitted;
}

TEST_P(HostStalledViewer, TheHostsDisconnectEndsTheSession) {
    SessionFixture f;
    auto stalled = stalled_viewer(f, "s-1", GetParam().direct);
    f.host.disconnect_viewer("Adiós");
    const auto line = f.delegate->wait_for("disconnected s-1");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "disconnected s-1 " + std::string(host_closed_reason));
    EXPECT_FALSE(f.host.has_viewer());
    // `Closed` waits behind what the viewer does not read: the close of a
    // direct connection carries the host's words past it.
    if (GetParam().direct) {
        EXPECT_EQ(stalled.viewer->wait_connection_closed(), "closed by peer (code 0): Adiós");
    }
}

TEST_P(HostStalledViewer, TheHostStillHearsItsServerAndTakesTheNextViewer) {
    SessionFixture f;
    auto stalled = stalled_viewer(f, "s-1", GetParam().direct);
    ASSERT_TRUE(f.server->send_to_host(SessionFixture::host_remote_id,
                                       proto::to_client::Error{proto::ErrorCode::Internal, "aviso"}));
    EXPECT_TRUE(f.delegate->wait_for("error aviso"));

    // Admitted, the next viewer replaces the stalled one, whose session ends.
    auto next = f.admit("s-2", GetParam().direct);
    EXPECT_TRUE(f.delegate->wait_for("connected s-2"));
    const auto line = f.delegate->wait_for("disconnected s-1");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "disconnected s-1 " + std::string(replaced_reason));
    EXPECT_TRUE(next.viewer->next_of<proto::to_viewer::ControlAllowed>(10s));
}

TEST_P(HostStalledViewer, TheSessionEndsOnItsOwnThoughTheScreenSendsNothing) {
    SessionFixture f;
    auto stalled = stalled_viewer(f, "s-1", GetParam().direct);
    // No frame, no notification: only the answers wait for the viewer.
    const auto line = f.delegate->wait_for("disconnected s-1", 45s);
    ASSERT_TRUE(line) << "the stalled viewer kept its session";
    // Relayed, the relay may take in all the host's answers and the host
    // every request before the viewer stops sending: the viewer then falls
    // silent before the host's transport stalls.
    const std::string for_stall = "disconnected s-1 " + std::string(viewer_stalled_reason);
    const std::string for_silence = "disconnected s-1 " + std::string(viewer_silent_reason);
    if (GetParam().direct) {
        EXPECT_EQ(*line, for_stall);
    } else {
        EXPECT_TRUE(*line == for_stall || *line == for_silence) << *line;
    }
    EXPECT_FALSE(f.host.has_viewer());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostStalledViewer, testing::both_paths(), testing::path_name);

}  // namespace
}  // namespace ov::client
