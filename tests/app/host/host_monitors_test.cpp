// The host service with the real engine on a private X server whose monitors
// are declared as a user declares them with `xrandr --setmonitor`: their
// names, which X keeps as bytes, reach a viewer as the host announces them.
#include <gtest/gtest.h>

#include <QRect>

#include <string>
#include <vector>

#include "tests/app/host/host_engine_fixture.hpp"
#include "tests/app/host/host_test_environment.hpp"
#include "tests/e2e/x_monitor_layout.hpp"

namespace ov::app::testing {
namespace {

using ov::testing::declareMonitors;
using ov::testing::removeMonitor;

// The names of the displays the viewer was told of last; none before it was told.
std::vector<std::string> namesToldLast(const RecordingViewerDelegate& events) {
    std::vector<std::string> names;
    for (const auto& call : events.calls()) {
        if (call.method != "onDisplays") continue;
        names.clear();
        for (const auto& display : call.argument<std::vector<bindings::DisplayInfo>>(0)) {
            names.push_back(display.name);
        }
    }
    return names;
}

class HostMonitors : public HostEngine {
protected:
    // The host goes online with these monitors.
    void SetUp() override {
        ASSERT_EQ(declareMonitors(testXDisplay(), {{"Pantalla\xE9", QRect(0, 0, 640, 720)},
                                                   {"Derecha", QRect(640, 0, 640, 720)}}),
                  "");
        HostEngine::SetUp();
    }
};

// A name that is not UTF-8 is announced with each ill-formed sequence
// replaced by U+FFFD, when the host goes online and at each change of the
// monitors, and the host goes on sharing.
TEST_F(HostMonitors, NamesThatAreNotUTF8AreAnnouncedRepaired) {
    connectUnattended();
    EXPECT_TRUE(eventually([&] {
        return namesToldLast(*events) == std::vector<std::string>{"Pantalla\uFFFD", "Derecha"};
    }));

    ASSERT_EQ(removeMonitor(testXDisplay(), "Derecha"), "");
    ASSERT_EQ(declareMonitors(testXDisplay(), {{"Pantalla\xE9", QRect(0, 0, 400, 720)},
                                               {"Otra\xC0\xAF", QRect(400, 0, 880, 720)}}),
              "");
    EXPECT_TRUE(eventually([&] {
        return namesToldLast(*events) == std::vector<std::string>{"Pantalla\uFFFD", "Otra\uFFFD\uFFFD"};
    }));
    EXPECT_TRUE(rig.host().state().isSharing());
}

}  // namespace
}  // namespace ov::app::testing
