// A host that stays connected but stops reading: the viewer's session ends
// with a text, and what the application queues meanwhile never piles up.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::Rig;
namespace to_viewer = proto::to_viewer;

constexpr auto patience = 20000ms;

// A field of this process's status in KiB ("VmRSS", "VmHWM").
std::optional<std::size_t> status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1));
    }
    return std::nullopt;
}

TEST(ViewerStalledHost, EndsTheSessionAndHoldsLittleOfWhatWaits) {
    OV_SIGNAL_TEST_ISOLATED();
    ViewerTiming timing;
    timing.send_stall = 3s;
    Rig rig({.stops_reading = true}, timing);
    ASSERT_TRUE(rig.connect().ok());
    ASSERT_TRUE(rig.host->wait_hello(patience));
    ASSERT_TRUE(rig.host->send(to_viewer::Displays{}));
    ASSERT_TRUE(rig.delegate->wait_for("connected", patience));

    // The peak from here on counts, not the start-up's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto before = status_kib("VmRSS");
    ASSERT_TRUE(before);
    for (int i = 0; i < 600; ++i) rig.viewer->send_clipboard(std::string(1'000'000, 'x'));

    auto closed = rig.delegate->wait_for("closed", patience);
    ASSERT_TRUE(closed) << "the viewer waited on for a host that reads nothing";
    EXPECT_EQ(closed->text, "el otro equipo ha dejado de recibir datos");
    EXPECT_TRUE(rig.viewer->connection_lost());

    const auto peak = status_kib("VmHWM");
    ASSERT_TRUE(peak);
    // The host's receive window, the viewer's backlog and its queue's byte
    // bound, with room to spare; 600 MB held would be far past it.
    EXPECT_LT(*peak - *before, 128u * 1024) << "KiB grown while the host read nothing";
}

}  // namespace
}  // namespace ov::client
