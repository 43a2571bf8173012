// A host that closes the direct connection before it answers the Hello, as a
// host whose waiting places are taken does: the viewer says Hello again
// through the relay within the same attempt.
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

constexpr auto refused_wait = 10000ms;

TEST(ViewerDirectRefused, AClosedDirectConnectionGivesWayToTheRelay) {
    OV_SIGNAL_TEST_ISOLATED();
    Rig rig({.closes_direct = true});
    ASSERT_TRUE(rig.connect().ok());
    auto hello = rig.host->wait_hello(refused_wait);
    ASSERT_TRUE(hello);
    EXPECT_FALSE(hello->direct);
    EXPECT_TRUE(hello->matches_session);
    EXPECT_TRUE(rig.host->wait_direct_closed(refused_wait));

    ASSERT_TRUE(rig.host->send(to_viewer::Displays{}));
    auto connected = rig.delegate->wait_for("connected", refused_wait);
    ASSERT_TRUE(connected);
    EXPECT_FALSE(connected->flag);
    EXPECT_EQ(rig.statuses(),
              (std::vector<std::string>{"Conectando con el servidor…", "Esperando al otro equipo…",
                                        "Abriendo conexión directa…", "Conectando a través del servidor…"}));
}

}  // namespace
}  // namespace ov::client
