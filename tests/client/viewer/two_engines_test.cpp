#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "testing/engines/two_engines.hpp"
#include "tests/client/viewer/recording_delegate.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::TwoEngines;

constexpr auto wait = 10000ms;

TEST(TwoEngines, HoldASessionBothWaysAndEndItFromTheViewer) {
    OV_SIGNAL_TEST_ISOLATED();
    for (const bool relayed : {false, true}) {
        SCOPED_TRACE(relayed ? "relayed" : "direct");
        auto viewer_delegate = std::make_shared<RecordingDelegate>();
        TwoEngines engines(viewer_delegate);
        ASSERT_TRUE(engines.connect(relayed).ok());

        // Both sides show the same comparison code.
        auto connected = viewer_delegate->wait_for("connected", wait);
        ASSERT_TRUE(connected);
        EXPECT_EQ(connected->flag, !relayed);
        auto host_side = engines.delegate->wait_for("connected session-7", wait);
        ASSERT_TRUE(host_side);
        EXPECT_NE(host_side->find(connected->text), std::string::npos) << *host_side;
        EXPECT_NE(host_side->find(relayed ? " relayed " : " direct "), std::string::npos) << *host_side;

        // Frames of 100 to 300 KB arrive whole and in order.
        std::vector<proto::VideoFrame> sent;
        for (std::uint64_t i = 0; i < 300; ++i) {
            proto::VideoFrame frame;
            frame.sequence = i;
            frame.keyframe = i % 30 == 0;
            frame.data.resize(100'000 + (i * 66'889) % 200'001);
            for (std::size_t at = 0; at < frame.data.size(); ++at) {
                frame.data[at] = static_cast<std::uint8_t>(at * 131 + i * 7 + at / 251);
            }
            sent.push_back(frame);
            // One at a time: the host drops frames that find others waiting.
            ASSERT_TRUE(engines.host.send_frame(frame));
            ASSERT_TRUE(viewer_delegate->wait_for("frame", wait, sent.size()));
        }
        std::vector<proto::VideoFrame> shown;
        for (const Event& event : viewer_delegate->of_kind("frame")) shown.push_back(*event.frame);
        EXPECT_EQ(shown, sent);

        // What the viewer sends reaches the host's application.
        engines.host.send_clipboard("desde el host");
        ASSERT_TRUE(viewer_delegate->wait_for("clipboard", wait));
        engines.viewer->send_clipboard("desde el visor");
        engines.viewer->select_display(3);
        EXPECT_TRUE(engines.delegate->wait_for("clipboard desde el visor", wait));
        EXPECT_TRUE(engines.delegate->wait_for("display 3", wait));

        // The host answers the pings: a round trip is reported.
        EXPECT_TRUE(viewer_delegate->wait_for("rtt", 5s));

        // Closing tells the host, which ends its side at once; the viewer's
        // application hears nothing of that end, least of all a loss.
        engines.viewer->close();
        EXPECT_TRUE(engines.delegate->wait_for("disconnected session-7", wait));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(viewer_delegate->of_kind("closed").empty());
        EXPECT_FALSE(engines.viewer->connection_lost());
    }
}

TEST(TwoEngines, TheHostsDisconnectReachesTheViewerAsTheReason) {
    OV_SIGNAL_TEST_ISOLATED();
    auto viewer_delegate = std::make_shared<RecordingDelegate>();
    TwoEngines engines(viewer_delegate);
    ASSERT_TRUE(engines.connect(false).ok());
    ASSERT_TRUE(viewer_delegate->wait_for("connected", wait));
    engines.host.disconnect_viewer("La sesión ha terminado");
    auto closed = viewer_delegate->wait_for("closed", wait);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->text, "La sesión ha terminado");
    EXPECT_FALSE(engines.viewer->connection_lost());
}

}  // namespace
}  // namespace ov::client
