// A direct path that never answers: the viewer gives it up when its window
// runs out, and the relay carries the session.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::Rig;
namespace to_viewer = proto::to_viewer;

constexpr auto wait = 10000ms;

TEST(ViewerDirectWindow, RunsOutOnASilentAddressAndTheRelayTakesOver) {
    OV_SIGNAL_TEST_ISOLATED();
    const ViewerTiming timing;  // the real window
    Rig rig({.silent_address = true}, timing);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.connect().ok());
    auto hello = rig.host->wait_hello(wait);
    const auto relayed_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(hello);
    EXPECT_FALSE(hello->direct);
    EXPECT_TRUE(hello->matches_session);
    // The dial was waited for the whole window, and not much longer.
    EXPECT_GE(relayed_at - started, timing.direct_window);
    EXPECT_LT(relayed_at - started, timing.direct_window + 5s);

    ASSERT_TRUE(rig.host->send(to_viewer::Displays{}));
    auto connected = rig.delegate->wait_for("connected", wait);
    ASSERT_TRUE(connected);
    EXPECT_FALSE(connected->flag);
    EXPECT_EQ(rig.statuses(),
              (std::vector<std::string>{"Conectando con el servidor…", "Esperando al otro equipo…",
                                        "Abriendo conexión directa…", "Conectando a través del servidor…"}));
}

}  // namespace
}  // namespace ov::client
