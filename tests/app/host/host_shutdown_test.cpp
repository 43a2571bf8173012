// The host service's parts end with it, although the engine may still hold
// the service's bridge: the engine lets it go on one of its own threads, as
// late as the process's exit, when an X connection can no longer be closed.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>

#include "bindings/records.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/app/host/host_test_environment.hpp"
#include "tests/app/host/x_pointer.hpp"

namespace ov::app::testing {
namespace {

std::pair<int, int> shutdownPointer() {
    return pointerPosition(testXDisplay());
}

TEST(HostShutdown, InputTheEngineStillDeliversAfterTheServiceIsGoneIsNotPosted) {
    LocalServices local;
    HostRig rig{true};
    rig.host().start(local.client(), local.registerDevice(QStringLiteral("Mac de Ana")));
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    // The engine host's own reference to the bridge, kept past the service.
    const std::shared_ptr<bindings::HostDelegate> bridge = rig.fake().delegate;

    bridge->onInput(bindings::InputEvent::mouseMove(0.5f, 0.25f));
    ASSERT_TRUE(eventually([] {
        const auto [x, y] = shutdownPointer();
        return std::abs(x - 640) <= 1 && std::abs(y - 180) <= 1;
    }));
    const auto before = shutdownPointer();

    rig.service.reset();
    bridge->onInput(bindings::InputEvent::mouseMove(0.0f, 0.0f));
    // Time enough for a posted move to reach the server.
    QTest::qWait(300);
    EXPECT_EQ(shutdownPointer(), before);
}

}  // namespace
}  // namespace ov::app::testing
