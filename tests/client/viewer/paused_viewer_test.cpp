// A viewer that could not run for longer than its silence limit (a machine
// asleep, a process stopped) reads what the host said meanwhile before it
// counts the silence: the host's close ends the session as a close.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/engines/local_host.hpp"
#include "testing/peers/viewer_process.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

TEST(PausedViewer, ReadsTheHostsCloseThatCameDuringThePause) {
    // Forked before this process starts the engine's runtime.
    ViewerProcess viewer;
    LocalHost host;
    viewer.connect(host, false);

    viewer.pause();
    host.host.disconnect_viewer("sesión terminada");
    ASSERT_TRUE(host.delegate->wait_for("disconnected ", 10s));
    // Well past the viewer's 10 s silence limit, short of QUIC's 20 s idle limit.
    std::this_thread::sleep_for(16s);
    viewer.resume();

    std::vector<std::string> closed;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (closed.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        closed = viewer.take_reports("closed");
    }
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], "sesión terminada");
}

}  // namespace
}  // namespace ov::testing
