// The host's log lines that a viewer can cause as often as it likes reach
// the log at a bounded rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <thread>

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

// A file the viewer sent that did not fit comes from the engine as an error
// naming this computer's disk and the room needed: only that exact form
// becomes the notice; every other error is logged as before.
TEST_F(HostLog, OnlyARefusalForRoomOnThisDiskBecomesTheNoticeAndOtherErrorsAreLogged) {
    struct Case {
        const char* error;
        std::optional<std::uint64_t> roomNeeded;
    };
    const Case cases[] = {
        {"No queda espacio en el disco de este equipo: 67108864", 67108864},
        {"No queda espacio en el disco de este equipo: 18446744073709551615", 18446744073709551615ull},
        {"No queda espacio en el disco de este equipo", std::nullopt},
        {"No queda espacio en el disco de este equipo: ", std::nullopt},
        {"No queda espacio en el disco de este equipo: 12 MB", std::nullopt},
        {"No queda espacio en el disco de este equipo: -5", std::nullopt},
        {"No queda espacio en el disco de este equipo: 18446744073709551616", std::nullopt},
        {"No queda espacio en el disco del otro equipo: 67108864", std::nullopt},
        {"relay: No queda espacio en el disco de este equipo: 5", std::nullopt},
    };
    // The engine's errors share one rate of the process's log with the tests
    // run before this one: its round ends first, and these lines stay
    // within the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    static_assert(std::size(cases) < PeerCausedLog::defaultPerSecond);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        rig.host().closeRefused();
        const ov::testing::LogLines logged(QString::fromUtf8(c.error));
        rig.engine().onError(c.error);
        HostRig::deliver();
        if (c.roomNeeded) {
            ASSERT_TRUE(rig.host().refused());
            EXPECT_EQ(rig.host().refused()->roomNeeded, *c.roomNeeded);
            EXPECT_EQ(logged.count(), 0);
        } else {
            EXPECT_FALSE(rig.host().refused());
            EXPECT_EQ(logged.count(), 1);
        }
    }
}

}  // namespace
}  // namespace ov::app::testing
