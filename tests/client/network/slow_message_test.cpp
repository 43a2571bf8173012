// A message that takes longer to cross a slow link than either side's
// silence limit keeps the session: its bytes arriving, and the peer's
// transport acknowledging them, are signs that the peer is still there.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "proto/messages/peer.hpp"
#include "tests/client/network/poor_network.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// 64,000 bytes a second each way, 20 ms round trip: the text at its cap
// takes about 16 s to cross, past the viewer's 10 s and the host's 15 s.
const Impairment slow_link{.delay = 10ms, .rate_bps = 512'000};

// A clipboard text at the cap, different in each position.
std::string text_at_the_cap() {
    std::string text(proto::max_clipboard_bytes, 'a');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

void connect(PoorNetwork& net) {
    ASSERT_TRUE(net.connect_through().ok());
    ASSERT_TRUE(net.viewer_delegate->wait_for("connected", 30s));
    ASSERT_TRUE(net.delegate->wait_for("connected session-7"));
}

// Neither side has ended the session.
void expect_session_lives(PoorNetwork& net) {
    EXPECT_TRUE(net.viewer_delegate->of_kind("closed").empty())
        << net.viewer_delegate->of_kind("closed").front().text;
    EXPECT_FALSE(net.delegate->wait_for("disconnected ", 0ms));
    EXPECT_TRUE(net.host.has_viewer());
}

TEST(SlowLinkMessage, AClipboardTextAtTheCapCrossesToTheHostAndTheSessionLives) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net(slow_link);
    connect(net);
    const std::string text = text_at_the_cap();
    net.viewer->send_clipboard(text);
    const auto arrived = net.delegate->wait_for("clipboard ", 60s);
    ASSERT_TRUE(arrived) << "the text did not cross";
    EXPECT_EQ(arrived->size(), text.size() + 10);
    expect_session_lives(net);
}

TEST(SlowLinkMessage, AClipboardTextAtTheCapCrossesToTheViewerAndTheSessionLives) {
    OV_POOR_NETWORK_TEST();
    PoorNetwork net(slow_link);
    connect(net);
    const std::string text = text_at_the_cap();
    net.host.send_clipboard(text);
    const auto arrived = net.viewer_delegate->wait_for("clipboard", 60s);
    ASSERT_TRUE(arrived) << "the text did not cross";
    EXPECT_EQ(arrived->text, text);
    expect_session_lives(net);
}

}  // namespace
}  // namespace ov::testing
