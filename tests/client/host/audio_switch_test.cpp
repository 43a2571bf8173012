// Only the attached, running session may take the host's sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/host/audio_sending.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client {
namespace {

using testing::RunState;
using testing::TestChannel;

// Keeps just the reports about sending, so lines the delegate records for other events do not
// affect the counts.
std::vector<std::string> audio_lines(const ov::testing::SessionDelegate& delegate) {
    std::vector<std::string> found;
    for (const std::string& line : delegate.lines()) {
        if (line.starts_with("audio sending")) found.push_back(line);
    }
    return found;
}

TEST(SwitchAudio, OnlyTheAttachedRunningSessionSwitchesTheSoundOn) {
    struct Case {
        const char* name;
        const char* attached;
        bool end_requested;
        bool answered;
    };
    const Case cases[] = {
        {"the attached session", "s-1", false, true},
        {"a session replaced by s-2", "s-2", false, false},
        {"a session asked to end", "s-1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunState run;
        run.delegate->audio = true;
        TestChannel channel;
        run.attach(c.attached, channel);
        // No loop takes this request from the channel, so s-1 is still the attached session when
        // it asks; the refusal must come from the requested end alone.
        if (c.end_requested) channel.channel->request_end({"has cerrado la sesión", true});

        // The asking session is s-1 in each row; only what is attached, and whether its end was
        // requested, varies.
        const auto state = switch_audio(*run.shared, "s-1", true, channel.sender);
        EXPECT_EQ(state.has_value(), c.answered);
        // Holds trivially when there is no answer; an answered row must also say that the sound is
        // on.
        EXPECT_TRUE(!state || state->on);
        EXPECT_EQ(audio_lines(*run.delegate).size(), c.answered ? 1u : 0u);
    }
}

TEST(SwitchAudio, AReplacedSessionsLateRequestLeavesTheSoundWithTheNewerSession) {
    RunState run;
    run.delegate->audio = true;
    TestChannel older;
    TestChannel newer;
    run.attach("s-2", newer);
    ASSERT_TRUE(
        switch_audio(*run.shared, "s-2", true, newer.sender).value_or(proto::to_viewer::AudioState{}).on);

    // Neither request gets an answer. Were the late "off" obeyed, s-2 would lose its sound and the
    // final list of reports would hold an "audio sending off".
    EXPECT_FALSE(switch_audio(*run.shared, "s-1", true, older.sender).has_value());
    EXPECT_FALSE(switch_audio(*run.shared, "s-1", false, older.sender).has_value());

    // The newer session's packets still go to the newer session's queue.
    run.shared->audio_out.push(std::vector<float>(2 * 960, 0.25f), 48000, 2);
    // 960 stereo frames at 48 kHz last 20 ms, enough for one packet, which must already be queued
    // because try_pop does not wait.
    EXPECT_TRUE(newer.to_viewer->try_pop().has_value());
    EXPECT_FALSE(older.to_viewer->try_pop().has_value());
    EXPECT_EQ(audio_lines(*run.delegate), std::vector<std::string>{"audio sending on"});
}

}  // namespace
}  // namespace ov::client
