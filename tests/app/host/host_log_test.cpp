// The host's log lines that a viewer can cause as often as it likes reach
// the log at a bounded rate.
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/peer_caused_log.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/support/log_lines.hpp"

namespace ov::app::testing {
namespace {

class HostLog : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host().start(local.client(), identity);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    }

    LocalServices local;
    HostRig rig{true};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
};

TEST_F(HostLog, EngineErrorsAreLoggedAtABoundedRate) {
    constexpr int errors = 2'000;
    const ov::testing::LogLines logged(QStringLiteral("relay: the viewer's stream was refused"));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < errors; ++i) {
        rig.engine().onError("relay: the viewer's stream was refused");
        HostRig::deliver();
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // A round of the log's second may have begun before the flood did.
    EXPECT_LE(logged.count(), PeerCausedLog::defaultPerSecond * (seconds + 2));
}

}  // namespace
}  // namespace ov::app::testing
