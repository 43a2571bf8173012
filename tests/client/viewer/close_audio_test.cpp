// Closing the viewer stops its sound, even while its session still runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "client/audio/output.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::connect_with_audio_allowed;
using ov::testing::Rig;

TEST(ViewerClose, StopsPlaybackWhileTheSessionStillRuns) {
    OV_SIGNAL_TEST_ISOLATED();
    audio::testing::PulseDaemon daemon;
    const std::string failure = daemon.start();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_EQ(setenv("PULSE_SERVER", daemon.server().c_str(), 1), 0);
    unsetenv("OV_NULL_AUDIO");
    ViewerTiming timing;
    timing.close_delay = 60s;  // the connection outlives the close by far
    Rig rig({}, timing);
    connect_with_audio_allowed(rig);
    rig.viewer->set_audio(true);
    ASSERT_TRUE(audio::testing::thread_named_within(audio::Output::thread_name, true, 10s));

    rig.viewer->close();
    // The output thread stops on its own once asked; the session is still open.
    EXPECT_TRUE(audio::testing::thread_named_within(audio::Output::thread_name, false, 10s));
}

}  // namespace
}  // namespace ov::client
