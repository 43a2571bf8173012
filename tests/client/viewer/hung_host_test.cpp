// A host whose transport lives on, acknowledging every ping, while its
// session answers none: the viewer's session ends as for a silent host.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::connect_greeted;
using ov::testing::Rig;
using Clock = std::chrono::steady_clock;

constexpr auto hung_host_wait = 20000ms;

TEST(ViewerHungHost, AHostWhoseTransportAcknowledgesPingsItNeverAnswersIsGivenUp) {
    OV_SIGNAL_TEST_ISOLATED();
    ViewerTiming timing;
    timing.silence = 3s;
    // The scripted host reads every ping, which its transport acknowledges,
    // and echoes none.
    Rig rig({}, timing);
    ASSERT_NO_FATAL_FAILURE(connect_greeted(rig, {proto::to_viewer::Displays{}}, hung_host_wait));
    const auto last_word = Clock::now();

    const std::optional<Event> closed = rig.delegate->wait_for("closed", hung_host_wait);
    const auto after = Clock::now() - last_word;
    ASSERT_TRUE(closed) << "the viewer waited on for a host that answers nothing";
    EXPECT_EQ(closed->text, "conexión perdida: el otro equipo no responde");
    EXPECT_GE(after, timing.silence);
    EXPECT_TRUE(rig.host->received().size() >= 3) << "the host took the viewer's pings meanwhile";
}

}  // namespace
}  // namespace ov::client
