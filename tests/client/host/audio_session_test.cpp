// System audio from the host engine to a scripted viewer: the answers to
// `SetAudio`, the packets `push_audio` makes, and which session they go to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/audio/opus_codec.hpp"
#include "client/audio/playback.hpp"
#include "tests/client/audio/tone.hpp"
#include "tests/client/host/session_fixture.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionFixture;
namespace in = proto::to_host;
namespace out = proto::to_viewer;

// `frames` stereo frames of a 1 kHz tone at 48 kHz.
std::vector<float> tone(std::size_t frames) {
    return audio::testing::sine(1000, 0.5, frames, 48000, 2);
}

std::vector<std::string> audio_lines(const ov::testing::SessionDelegate& delegate) {
    std::vector<std::string> found;
    for (const std::string& line : delegate.lines()) {
        if (line.starts_with("audio sending")) found.push_back(line);
    }
    return found;
}

// Asks for the sound and gives the host's answer.
std::optional<out::AudioState> ask_audio(ov::testing::ScriptedViewer& viewer, bool on) {
    EXPECT_TRUE(viewer.send(in::SetAudio{on}));
    return viewer.next_of<out::AudioState>(5s);
}

// The audio packets that reach the viewer before the echo of a ping sent now.
std::vector<out::AudioPacket> packets_until_echo(ov::testing::ScriptedViewer& viewer) {
    EXPECT_TRUE(viewer.send(in::Ping{4242}));
    std::vector<out::AudioPacket> packets;
    for (;;) {
        auto message = viewer.next(5s);
        if (!message) {
            ADD_FAILURE() << "no echo";
            return packets;
        }
        if (std::holds_alternative<out::Echo>(*message)) return packets;
        if (auto* packet = std::get_if<out::AudioPacket>(&*message)) packets.push_back(std::move(*packet));
    }
}

int decoded_frames(const out::AudioPacket& packet) {
    auto decoder = audio::make_opus_decoder();
    EXPECT_TRUE(decoder.ok());
    std::vector<float> pcm(2 * audio::Playback::max_packet_frames);
    return opus_decode_float(decoder->get(), packet.data.data(), static_cast<opus_int32>(packet.data.size()),
                             pcm.data(), audio::Playback::max_packet_frames, 0);
}

TEST(HostAudio, AnswersEachRequestForTheSound) {
    struct Case {
        std::string name;
        bool allowed;
        bool on;
        bool answer_on;
        std::optional<std::string> message;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"refused", false, true, false, "El otro equipo no permite oír su sonido", {}},
        {"allowed", true, true, true, std::nullopt, {"audio sending on"}},
        {"off while not sending", true, false, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.delegate->audio = c.allowed;
        auto admitted = f.admit("s-1");
        auto state = ask_audio(*admitted.viewer, c.on);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->on, c.answer_on);
        EXPECT_EQ(state->message, c.message);
        EXPECT_EQ(audio_lines(*f.delegate), c.reports);
        // Samples reach the viewer only while it hears the host.
        f.host.push_audio(tone(960), 48000, 2);
        EXPECT_EQ(packets_until_echo(*admitted.viewer).size(), c.answer_on ? 1u : 0u);
    }
}

TEST(HostAudio, SendsNumberedTwentyMillisecondPacketsUntilTheViewerSwitchesOff) {
    SessionFixture f;
    f.delegate->audio = true;
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;
    ASSERT_TRUE(ask_audio(viewer, true).value_or(out::AudioState{}).on);

    // 960 frames make one packet; 1000 then 920 make two more, the 40
    // frames left over from the first waiting for the second.
    const std::vector<float> block = tone(1000);
    f.host.push_audio(std::span(block).first(2 * 960), 48000, 2);
    f.host.push_audio(block, 48000, 2);
    f.host.push_audio(std::span(block).first(2 * 920), 48000, 2);
    const auto packets = packets_until_echo(viewer);
    ASSERT_EQ(packets.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(packets[i].seq, i);
        EXPECT_EQ(decoded_frames(packets[i]), 960);
    }

    // Asking again changes nothing: the numbers go on, no new report.
    ASSERT_TRUE(ask_audio(viewer, true).value_or(out::AudioState{}).on);
    f.host.push_audio(tone(960), 48000, 2);
    const auto more = packets_until_echo(viewer);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].seq, 3u);

    auto off = ask_audio(viewer, false);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->on);
    EXPECT_EQ(off->message, std::nullopt);
    f.host.push_audio(tone(960), 48000, 2);
    EXPECT_TRUE(packets_until_echo(viewer).empty());
    EXPECT_EQ(audio_lines(*f.delegate), (std::vector<std::string>{"audio sending on", "audio sending off"}));
}

TEST(HostAudio, TheSessionsEndStopsItsSending) {
    SessionFixture f;
    f.delegate->audio = true;
    auto admitted = f.admit("s-1");
    ASSERT_TRUE(ask_audio(*admitted.viewer, true).value_or(out::AudioState{}).on);
    ASSERT_TRUE(admitted.viewer->send(in::Close{}));
    ASSERT_TRUE(f.delegate->wait_for("disconnected s-1"));
    // Sending stopped before the application heard of the session's end.
    EXPECT_THAT(f.delegate->lines(),
                ::testing::ElementsAre(::testing::StartsWith("connected s-1"), "audio sending on",
                                       "audio sending off", ::testing::StartsWith("disconnected s-1")));
}

TEST(HostAudio, AReplacedSessionsEndLeavesTheNewerSessionSending) {
    SessionFixture f;
    f.delegate->audio = true;
    auto first = f.admit("s-1");
    ASSERT_TRUE(ask_audio(*first.viewer, true).value_or(out::AudioState{}).on);

    // The newer viewer asks at once, usually while the replaced session
    // still lets its writer drain.
    auto second = f.admit("s-2");
    ASSERT_TRUE(ask_audio(*second.viewer, true).value_or(out::AudioState{}).on);
    ASSERT_TRUE(f.delegate->wait_for("disconnected s-1"));

    // The newer session numbers afresh and keeps its sound.
    f.host.push_audio(tone(960), 48000, 2);
    const auto packets = packets_until_echo(*second.viewer);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].seq, 0u);
    const auto reports = audio_lines(*f.delegate);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "audio sending on");
}

}  // namespace
}  // namespace ov::client
