/*
 * Feeds encoded tones through Playback and judges the result by what lands in its jitter buffer.
 * Packets come from a real AudioOut encoder, go in with chosen sequence numbers, and the buffer's
 * size or content shows what was decoded, concealed or refused. The first tests build Playback
 * without an output, so nothing drains the buffer behind their backs. The last two go through
 * Playback::open() and steer it with environment variables, which belong to the whole process and
 * so have to be set before the call.
 */
#include "client/audio/playback.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "client/audio/audio_out.hpp"
#include "tests/client/audio/tone.hpp"

namespace ov::client::audio {
namespace {

// Counted in floats, not frames: 48000 * 0.020 = 960 frames, times two channels.
constexpr std::size_t packet_samples = 1920;  // one decoded 20 ms packet

// Opus packets of a 1 kHz tone, as the host makes them.
std::vector<std::vector<std::uint8_t>> tone_packets(std::size_t count) {
    std::vector<std::vector<std::uint8_t>> packets;
    auto out = AudioOut::create("s", [&packets](EncodedAudio packet) {
        packets.push_back(std::move(packet.data));
        return true;
    });
    // 960 frames at 48 kHz are one packet's worth, so count packets are expected once push
    // returns. Callers index the result on that basis.
    EXPECT_TRUE(out.ok());
    (*out)->push(testing::sine(1000, 0.5, 960 * count, 48000, 2), 48000, 2);
    return packets;
}

Playback silent_playback() {
    auto decoder = make_opus_decoder();
    EXPECT_TRUE(decoder.ok());
    // With no output, nothing takes samples away and the jitter buffer's size is an exact tally of
    // what was decoded.
    return Playback(std::move(*decoder), std::make_shared<Jitter>(), std::nullopt);
}

TEST(Playback, ConcealsOneToThreeMissingPackets) {
    struct Case {
        std::uint32_t first, second;
        std::size_t concealed;
    };
    // Concealed is the gap in sequence numbers: 10 then 14 lacks 11, 12 and 13, so the buffer
    // holds (2 + 3) * 1920 = 9600 samples. The gap is taken modulo 2^32: 4294967295 then 1 lacks
    // just packet 0.
    const Case cases[] = {
        {10, 11, 0},         {10, 12, 1},
        {10, 14, 3},         {10, 15, 0},  // four or more missing: played as it comes
        {10, 10, 0},                       // repeated: decoded again
        {10, 9, 0},                        // older
        {4294967295u, 1, 1}, {4294967294u, 0, 1},
    };
    const auto packets = tone_packets(2);
    for (const auto& c : cases) {
        Playback playback = silent_playback();
        ASSERT_TRUE(playback.packet(c.first, packets[0]).ok());
        ASSERT_TRUE(playback.packet(c.second, packets[1]).ok());
        EXPECT_EQ(playback.jitter()->size(), packet_samples * (2 + c.concealed))
            << c.first << " then " << c.second;
    }
}

TEST(Playback, AnUndecodablePacketStillCountsAsReceived) {
    const auto packets = tone_packets(2);
    const std::vector<std::vector<std::uint8_t>> broken = {
        {0x03},  // code 3 with no frame count
        {},      // no bytes: not a packet, and no 120 ms of made-up sound
    };
    for (const auto& bad : broken) {
        Playback playback = silent_playback();
        ASSERT_TRUE(playback.packet(10, packets[0]).ok());
        const auto failed = playback.packet(11, bad);
        ASSERT_FALSE(failed.ok());
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(failed.error().text().rfind("Opus: ", 0), 0u) << failed.error().text();
        EXPECT_EQ(playback.jitter()->size(), packet_samples);
        // Had packet 11 not counted, 12 would follow 10 with one packet missing, and concealment
        // would bring the buffer to 5760 samples instead of 3840.
        ASSERT_TRUE(playback.packet(12, packets[1]).ok());
        EXPECT_EQ(playback.jitter()->size(), 2 * packet_samples) << "packet of " << bad.size() << " bytes";
    }
}

TEST(Playback, DecodesTheHostsTone) {
    const auto packets = tone_packets(10);
    Playback playback = silent_playback();
    for (std::uint32_t seq = 0; seq < packets.size(); ++seq)
        ASSERT_TRUE(playback.packet(seq, packets[seq]).ok());
    std::vector<float> decoded(playback.jitter()->size());
    playback.jitter()->take(decoded);
    // Skip the codec's start-up; the rest is the tone.
    const std::span<const float> steady = std::span<const float>(decoded).subspan(2 * 1920);
    // Eight of the ten packets remain, 7680 frames or 160 ms. That is 160 whole periods at 1000 Hz
    // and 240 at 1500 Hz, so a clean tone leaves almost nothing at 1500 Hz.
    EXPECT_NEAR(testing::tone_amplitude(steady, 2, 0, 1000, 48000), 0.5, 0.05);
    EXPECT_NEAR(testing::tone_amplitude(steady, 2, 1, 1000, 48000), 0.5, 0.05);
    EXPECT_LT(testing::tone_amplitude(steady, 2, 0, 1500, 48000), 0.02);
}

TEST(Playback, NullAudioPlaysNothing) {
    // Set but empty still counts; no sound server is consulted.
    ASSERT_EQ(setenv("OV_NULL_AUDIO", "", 1), 0);
    // Nothing listens at this address, so an attempt to reach a server would make open() fail.
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/orvane-test", 1), 0);
    auto playback = Playback::open();
    ASSERT_TRUE(playback.ok()) << playback.error().text();
    EXPECT_FALSE(playback->plays());
    const auto packets = tone_packets(1);
    ASSERT_TRUE(playback->packet(0, packets[0]).ok());
    // Packets are still decoded and queued although no device plays them.
    EXPECT_EQ(playback->jitter()->size(), packet_samples);
    unsetenv("OV_NULL_AUDIO");
}

TEST(Playback, ReportsAnOutputThatCannotStart) {
    unsetenv("OV_NULL_AUDIO");
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/orvane-test", 1), 0);
    auto playback = Playback::open();
    ASSERT_FALSE(playback.ok());
    EXPECT_EQ(playback.error().text(), "no hay ningún servidor de sonido en marcha");
}

}  // namespace
}  // namespace ov::client::audio
