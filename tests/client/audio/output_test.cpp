#include "client/audio/output.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/audio/silent_server.hpp"

namespace ov::client::audio {
namespace {

using namespace std::chrono_literals;

TEST(Output, FailsWithTheAudioLayersReasonWhenNoServerRuns) {
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/orvane-test", 1), 0);
    auto output = Output::open(std::make_shared<Jitter>());
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().message(), "salida de sonido");
    // The refusal itself, not the time limit, ended the wait.
    ASSERT_EQ(output.error().causes().size(), 1u);
    EXPECT_NE(output.error().causes()[0], "el dispositivo no respondió a tiempo");
    EXPECT_TRUE(testing::thread_named_within(Output::thread_name, false, 10s));
}

TEST(Output, GivesUpOnAServerThatNeverAnswers) {
    testing::SilentServer server;
    ASSERT_EQ(setenv("PULSE_SERVER", server.server().c_str(), 1), 0);
    auto output = Output::open(std::make_shared<Jitter>(), 200ms);
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().text(), "salida de sonido: el dispositivo no respondió a tiempo");
    // The abandoned thread does not linger.
    EXPECT_TRUE(testing::thread_named_within(Output::thread_name, false, 10s));
}

}  // namespace
}  // namespace ov::client::audio
