// Demo mode shows its scenes without network, keychain or engine.
#include <gtest/gtest.h>

#include "app/core/demo_code.hpp"
#include "app/host/host_demo.hpp"
#include "tests/app/host/host_rig.hpp"

namespace ov::app::testing {
namespace {

using namespace std::chrono_literals;

// Sets the demo variables of one test and removes them after it.
class DemoVariables {
public:
    // Has to be created before startDemo() is called, as the tests below do. The environment
    // belongs to the whole process, not to one test.
    explicit DemoVariables(std::initializer_list<std::pair<const char*, const char*>> variables) {
        for (const auto& [name, value] : variables) {
            qputenv(name, value);
            names_.push_back(name);
        }
    }
    // Without this, the scenes of one test would also turn up in later tests of the same process.
    ~DemoVariables() {
        for (const char* name : names_) qunsetenv(name);
    }

private:
    // Holds only the pointers, so the names must outlive the object; string literals do.
    std::vector<const char*> names_;
};

TEST(HostDemo, WithoutVariablesTheHostIsOnlineAndShowsNoPanel) {
    HostRig rig(true);
    rig.host().startDemo(QStringLiteral("123456789"));
    EXPECT_EQ(rig.host().remoteID(), QStringLiteral("123456789"));
    EXPECT_EQ(rig.host().state(), HostState::online());
    EXPECT_TRUE(rig.panels->calls.isEmpty());
    // Neither a reconnect nor ten minutes on the clock may take the demo host out of its online
    // state or make it touch the keychain.
    rig.host().reconnect();
    rig.clock.advance(10min);
    HostRig::deliver();
    EXPECT_EQ(rig.host().state(), HostState::online());
    EXPECT_TRUE(rig.fakes.empty());
    EXPECT_EQ(rig.keychain->calls, 0);
}

TEST(HostDemo, TheChosenScenesShowTogetherWithoutAnyTraffic) {
    LocalServices local;
    const DemoVariables variables{{"OV_DEMO_INCOMING", "Lucía"},
                                  {"OV_DEMO_SHARING", ""},
                                  {"OV_DEMO_AUDIO", "1"},
                                  {"OV_DEMO_DOWNLOADED", "Marcos"}};
    HostRig rig(true);
    // Taken before the demo starts and compared at the end, so requests made while setting up do
    // not count.
    const auto requestsBefore = local.web.requests().size();
    rig.host().startDemo(QStringLiteral("123456789"));

    EXPECT_EQ(rig.host().incoming(), (HostIncoming{QStringLiteral("demo"), QStringLiteral("Lucía")}));
    EXPECT_EQ(rig.host().state(), HostState::sharing(QString(), true));
    EXPECT_EQ(rig.host().securityCode(), QString::fromLatin1(demoSecurityCode));
    EXPECT_TRUE(rig.host().sendingAudio());
    EXPECT_EQ(rig.host().downloaded(), (DownloadedFiles{QStringLiteral("Marcos"), demoDownloadedNames()}));
    // The list comparison also fixes the order: request, sharing, received files.
    EXPECT_EQ(rig.panels->calls, (QStringList{QStringLiteral("showIncoming"), QStringLiteral("showSharing"),
                                              QStringLiteral("showReceivedFiles")}));

    // The focus call comes later than the panels; after two seconds it must be the latest one
    // recorded.
    rig.clock.advance(2s);
    EXPECT_EQ(rig.panels->calls.last(), QStringLiteral("focusFirstVisible"));
    // The demo notice has no time-out, and answering the demo request sends nothing.
    rig.clock.advance(1min);
    EXPECT_TRUE(rig.host().downloaded());
    // Clears the request locally; the request count at the end shows that no answer went out.
    rig.host().accept();
    EXPECT_FALSE(rig.host().incoming());
    rig.host().refreshPermissions();
    EXPECT_TRUE(rig.host().hasScreenRecording());

    HostRig::deliver();
    EXPECT_EQ(local.web.requests().size(), requestsBefore);
    EXPECT_EQ(rig.keychain->calls, 0);
    EXPECT_TRUE(rig.fakes.empty());
}

// In the scene above, audio is on because a sharing session is shown with it. With the audio
// variable alone, the host stays online and sends none.
TEST(HostDemo, AudioWithoutASessionHasNoEffect) {
    const DemoVariables variables{{"OV_DEMO_AUDIO", "1"}};
    HostRig rig(true);
    rig.host().startDemo(QStringLiteral("123456789"));
    EXPECT_FALSE(rig.host().sendingAudio());
    EXPECT_EQ(rig.host().state(), HostState::online());
}

}  // namespace
}  // namespace ov::app::testing
