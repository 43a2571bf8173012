// A host that stays connected but stops reading: the viewer's session ends
// with a text, and what the application queues meanwhile never piles up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "tests/client/viewer/scripted_host_rig.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::connect_greeted;
using ov::testing::heap_in_use;
using ov::testing::Rig;
namespace to_viewer = proto::to_viewer;

constexpr auto patience = 20000ms;

struct StalledHostCase {
    const char* name;
    // How long the host may stay silent. The stall rule sees the host stop
    // reading after 3 s; on a loaded machine the silence rule may look
    // first, as a limit below the stall's makes it do here.
    std::chrono::milliseconds silence;
};

std::ostream& operator<<(std::ostream& out, const StalledHostCase& c) {
    return out << c.name;
}

const StalledHostCase cases[] = {
    {"TheStallRuleLooksFirst", 10s},
    {"TheSilenceRuleLooksFirst", 2s},
};

class ViewerStalledHost : public ::testing::TestWithParam<StalledHostCase> {};

TEST_P(ViewerStalledHost, EndsTheSessionAndHoldsLittleOfWhatWaits) {
    OV_SIGNAL_TEST_ISOLATED();
    ViewerTiming timing;
    timing.send_stall = 3s;
    timing.silence = GetParam().silence;
    Rig rig({.stops_reading = true}, timing);
    ASSERT_NO_FATAL_FAILURE(connect_greeted(rig, {to_viewer::Displays{}}, patience));

    const std::size_t before = heap_in_use();
    std::size_t most = before;
    for (int i = 0; i < 600; ++i) {
        rig.viewer->send_clipboard(std::string(1'000'000, 'x'));
        most = std::max(most, heap_in_use());
    }

    std::optional<Event> closed;
    for (const auto give_up = std::chrono::steady_clock::now() + patience;
         !closed && std::chrono::steady_clock::now() < give_up;) {
        most = std::max(most, heap_in_use());
        closed = rig.delegate->wait_for("closed", 50ms);
    }
    ASSERT_TRUE(closed) << "the viewer waited on for a host that reads nothing";
    EXPECT_EQ(closed->text, "el otro equipo ha dejado de recibir datos");
    EXPECT_TRUE(rig.viewer->connection_lost());

    // The host's receive window, the viewer's backlog and its queue's byte
    // bound, with room to spare; 600 MB held would be far past it.
    EXPECT_LT(most - before, std::size_t{128} << 20) << "bytes held while the host read nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerStalledHost, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<StalledHostCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ov::client
