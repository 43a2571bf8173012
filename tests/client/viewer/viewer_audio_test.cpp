// Turning the host's sound on and off from the viewer engine, against a
// scripted host: what goes to the host, what the application hears, and
// how a missing or silent sound server is reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/audio/output.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/client/audio/silent_server.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using ov::testing::connect_greeted;
using ov::testing::connect_with_audio_allowed;
using ov::testing::Rig;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

constexpr auto wait = 10000ms;
constexpr auto no_sound_server = "unix:/nonexistent/orvane-test";

bool is_set_audio(const proto::ViewerToHost& message) {
    return std::holds_alternative<to_host::SetAudio>(message);
}

std::vector<bool> set_audio_sent(const Rig& rig) {
    std::vector<bool> wishes;
    for (const auto& message : rig.received_without_pings()) {
        if (auto* set = std::get_if<to_host::SetAudio>(&message)) wishes.push_back(set->on);
    }
    return wishes;
}

// Waits until the host has the viewer's clipboard text `marker`, which the
// viewer queued after everything before it.
void sync(Rig& rig, const std::string& marker) {
    rig.viewer->send_clipboard(marker);
    const auto is_marker = [&](const proto::ViewerToHost& m) {
        auto* text = std::get_if<to_host::Clipboard>(&m);
        return text != nullptr && text->text == marker;
    };
    ASSERT_TRUE(rig.host->wait_received(is_marker, 1, wait));
}

TEST(ViewerAudio, DoesNothingUntilTheHostAllowsItsSound) {
    OV_SIGNAL_TEST_ISOLATED();
    ASSERT_EQ(setenv("OV_NULL_AUDIO", "", 1), 0);
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(connect_greeted(rig, {to_viewer::Displays{}}, wait));

    rig.viewer->set_audio(true);
    rig.viewer->set_audio(false);
    sync(rig, "después");
    EXPECT_TRUE(set_audio_sent(rig).empty());
    EXPECT_TRUE(rig.delegate->of_kind("audio").empty());
    // The host's answer to a wish never made is stale.
    ASSERT_TRUE(rig.host->send(to_viewer::AudioState{true, std::nullopt}));
    ASSERT_TRUE(rig.host->send(to_viewer::Clipboard{"después"}));
    ASSERT_TRUE(rig.delegate->wait_for("clipboard", wait));
    EXPECT_TRUE(rig.delegate->of_kind("audio").empty());
}

TEST(ViewerAudio, WithNullAudioTheWholeControlPathRunsButNothingPlays) {
    OV_SIGNAL_TEST_ISOLATED();
    // Were an output opened, it would fail on this server.
    ASSERT_EQ(setenv("PULSE_SERVER", no_sound_server, 1), 0);
    ASSERT_EQ(setenv("OV_NULL_AUDIO", "", 1), 0);
    Rig rig;
    connect_with_audio_allowed(rig);

    rig.viewer->set_audio(true);
    ASSERT_TRUE(rig.host->wait_received(is_set_audio, 1, wait));
    EXPECT_FALSE(audio::testing::thread_named(audio::Output::thread_name));
    // Success is the host's to report.
    EXPECT_TRUE(rig.delegate->of_kind("audio").empty());
    ASSERT_TRUE(rig.host->send(to_viewer::AudioState{true, std::nullopt}));
    auto on = rig.delegate->wait_for("audio", wait);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->flag);
    EXPECT_EQ(on->text, "");

    // Every packet is counted, whether or not it decodes.
    for (std::uint32_t seq = 0; seq < 3; ++seq) {
        ASSERT_TRUE(rig.host->send(to_viewer::AudioPacket{seq, {0xFC, 0xFF, 0xFE}}));
    }
    ASSERT_TRUE(rig.host->send(to_viewer::AudioPacket{3, {}}));
    ASSERT_TRUE(rig.host->send(to_viewer::Clipboard{"tras los paquetes"}));
    ASSERT_TRUE(rig.delegate->wait_for("clipboard", wait));
    EXPECT_EQ(rig.viewer->audio_packets_received(), 4u);

    // Off is told to the host each time, playing or not.
    rig.viewer->set_audio(false);
    rig.viewer->set_audio(false);
    ASSERT_TRUE(rig.host->wait_received(is_set_audio, 3, wait));
    EXPECT_EQ(set_audio_sent(rig), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(audio::testing::thread_named(audio::Output::thread_name));
}

TEST(ViewerAudio, ReportsAnOutputThatCannotStartBeforeReturningAndAsksTheHostNothing) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Case {
        std::string name;
        bool silent_server;  // otherwise no server at all
        std::string text_start;
    };
    const std::vector<Case> cases = {
        {"no sound server", false, "no hay ningún servidor de sonido en marcha"},
        {"a server that never answers", true, "salida de sonido: el dispositivo no respondió a tiempo"},
    };
    unsetenv("OV_NULL_AUDIO");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<audio::testing::SilentServer> silent;
        if (c.silent_server) silent.emplace();
        ASSERT_EQ(setenv("PULSE_SERVER", silent ? silent->server().c_str() : no_sound_server, 1), 0);
        ViewerTiming timing;
        timing.audio_open = 300ms;
        Rig rig({}, timing);
        connect_with_audio_allowed(rig);

        const auto asked = std::chrono::steady_clock::now();
        rig.viewer->set_audio(true);
        const auto returned = std::chrono::steady_clock::now();
        EXPECT_LT(returned - asked, timing.audio_open + 2s);
        const auto audio = rig.delegate->of_kind("audio");
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_FALSE(audio[0].flag);
        EXPECT_TRUE(audio[0].text.starts_with(c.text_start)) << audio[0].text;

        sync(rig, "después");
        EXPECT_TRUE(set_audio_sent(rig).empty());
        // The wish was taken back: a late "on" from the host is stale.
        ASSERT_TRUE(rig.host->send(to_viewer::AudioState{true, std::nullopt}));
        ASSERT_TRUE(rig.host->send(to_viewer::Clipboard{"después"}));
        ASSERT_TRUE(rig.delegate->wait_for("clipboard", wait));
        EXPECT_EQ(rig.delegate->of_kind("audio").size(), 1u);
        EXPECT_TRUE(audio::testing::thread_named_within(audio::Output::thread_name, false, 10s));
    }
}

}  // namespace
}  // namespace ov::client
