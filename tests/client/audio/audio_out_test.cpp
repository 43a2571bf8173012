/*
 * Checks how pushed PCM becomes numbered Opus packets, and which session receives them. The
 * AudioOut tests push blocks of known length into one encoder and compare the packets, the
 * leftover floats and the sequence numbers. The AudioSending test walks a table of start, stop and
 * push steps and compares the reports and each session's queue after every step. Queue stands in
 * for a session's outgoing side and can be told to refuse packets.
 */
#include "client/audio/audio_out.hpp"

#include "tests/client/audio/tone.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ov::client::audio {
namespace {

std::vector<float> stereo_tone(std::size_t frames) {
    return testing::sine(1000, 0.5, frames, 48000, 2);
}

// Collects what a session's queue accepted; refuses while `full` is set.
struct Queue {
    std::vector<EncodedAudio> packets;
    bool full = false;

    // The returned function captures this, so the Queue must stay at the same address for as long
    // as the sink may be called.
    AudioPacketSink sink() {
        return [this](EncodedAudio packet) {
            if (full) return false;
            packets.push_back(std::move(packet));
            return true;
        };
    }
};

// Returns frames per channel, or a negative Opus error code, so comparing the result with 960 also
// catches a packet that does not decode. 5760 frames are 120 ms at 48 kHz, the longest an Opus
// packet can last, and the buffer holds two floats for each.
int decoded_frames(const EncodedAudio& packet) {
    auto decoder = make_opus_decoder();
    EXPECT_TRUE(decoder.ok());
    std::vector<float> pcm(2 * 5760);
    return opus_decode_float(decoder->get(), packet.data.data(), static_cast<opus_int32>(packet.data.size()),
                             pcm.data(), 5760, 0);
}

TEST(AudioOut, CutsTwentyMillisecondPacketsAndKeepsTheRest) {
    Queue queue;
    auto out = AudioOut::create("s1", queue.sink());
    ASSERT_TRUE(out.ok());

    // 1920 frames are 3840 interleaved floats, enough for the largest slice below. Spans count
    // floats, hence the factor 2 on each frame count.
    const auto tone = stereo_tone(1920);
    (*out)->push(std::span(tone).first(2 * 960), 48000, 2);
    ASSERT_EQ(queue.packets.size(), 1u);
    EXPECT_EQ(queue.packets[0].seq, 0u);
    EXPECT_EQ((*out)->pending_floats(), 0u);
    EXPECT_EQ(decoded_frames(queue.packets[0]), 960);
    EXPECT_LE(queue.packets[0].data.size(), AudioOut::max_packet);

    (*out)->push(std::span(tone).subspan(0, 2 * 1000), 48000, 2);
    EXPECT_EQ(queue.packets.size(), 2u);
    // 1000 frames fill one packet of 960 and leave 40 frames, which are 80 floats.
    EXPECT_EQ((*out)->pending_floats(), 80u);

    (*out)->push(std::span(tone).subspan(0, 2 * 920), 48000, 2);
    // The 40 frames kept from the last push and these 920 make exactly 960, so a third packet goes
    // out and nothing remains.
    ASSERT_EQ(queue.packets.size(), 3u);
    EXPECT_EQ(queue.packets[2].seq, 2u);
    EXPECT_EQ((*out)->pending_floats(), 0u);
}

TEST(AudioOut, AFullQueueUsesUpSequenceNumbers) {
    Queue queue;
    auto out = AudioOut::create("s1", queue.sink());
    ASSERT_TRUE(out.ok());
    const auto block = stereo_tone(960);

    queue.full = true;
    (*out)->push(block, 48000, 2);
    (*out)->push(block, 48000, 2);
    queue.full = false;
    (*out)->push(block, 48000, 2);

    ASSERT_EQ(queue.packets.size(), 1u);
    // The two refused packets took numbers 0 and 1, so the first accepted one carries 2 and the
    // loss shows as a gap in the numbering.
    EXPECT_EQ(queue.packets[0].seq, 2u);
    EXPECT_EQ((*out)->next_seq(), 3u);
}

TEST(AudioOut, ConvertsOtherRatesBeforeEncoding) {
    Queue queue;
    auto out = AudioOut::create("s1", queue.sink());
    ASSERT_TRUE(out.ok());
    // 100 ms of 44.1 kHz mono make 4800 frames at 48 kHz: five packets.
    (*out)->push(std::vector<float>(4410, 0.25f), 44100, 1);
    EXPECT_EQ(queue.packets.size(), 5u);
    // The converter has to deliver all 4800 frames at once. One frame short would give four
    // packets and leave 959 frames, or 1918 floats, pending.
    EXPECT_EQ((*out)->pending_floats(), 0u);
}

// One step of the sending slot and what it must lead to.
struct SlotStep {
    enum Kind { start, stop, push } kind;
    const char* session;
    std::vector<bool> reports;  // on_sending calls made by this step
    const char* receives;       // session whose queue gets the pushed packet, if any
};

TEST(AudioSending, FollowsTheSessionThatStartedIt) {
    const SlotStep steps[] = {
        {SlotStep::push, "", {}, nullptr},  // nobody sends: dropped
        {SlotStep::stop, "a", {}, nullptr},
        {SlotStep::start, "a", {true}, nullptr},
        {SlotStep::push, "", {}, "a"},
        {SlotStep::start, "a", {}, nullptr},  // same session: unchanged
        {SlotStep::push, "", {}, "a"},
        {SlotStep::start, "b", {true}, nullptr},  // newest start wins, no report for a
        {SlotStep::push, "", {}, "b"},
        {SlotStep::stop, "a", {}, nullptr},  // a's end leaves b alone
        {SlotStep::push, "", {}, "b"},
        {SlotStep::stop, "b", {false}, nullptr},
        {SlotStep::push, "", {}, nullptr},
        {SlotStep::start, "a", {true}, nullptr},  // a fresh start numbers from 0 again
        {SlotStep::push, "", {}, "a"},
    };

    std::vector<bool> reports;
    AudioSending slot([&reports](bool on) { reports.push_back(on); });
    // A std::map keeps its elements in place when others are inserted, so the sink made for "a"
    // stays valid after "b" gets its queue.
    std::map<std::string, Queue> queues;
    std::map<std::string, std::size_t> expected_counts;
    const auto block = stereo_tone(960);

    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const SlotStep& step = steps[i];
        // Cleared before each step, so the comparison sees only the reports this step caused and
        // an unexpected extra one fails.
        reports.clear();
        switch (step.kind) {
            case SlotStep::start:
                // The first start of a session creates its queue; a later one reuses it. The
                // packets from both of a's starts therefore end up in one list.
                ASSERT_TRUE(slot.start(step.session, queues[step.session].sink()).ok()) << i;
                break;
            case SlotStep::stop:
                slot.stop(step.session);
                break;
            case SlotStep::push:
                slot.push(block, 48000, 2);
                break;
        }
        EXPECT_EQ(reports, step.reports) << "step " << i;
        // The counts add up over the steps. Every known queue is compared after each one, so a
        // packet that reaches the wrong session fails as surely as one that goes missing.
        if (step.receives != nullptr) ++expected_counts[step.receives];
        for (auto& [session, queue] : queues) {
            EXPECT_EQ(queue.packets.size(), expected_counts[session])
                << "step " << i << " session " << session;
        }
    }
    // a's first start sent seq 0 and 1 (the repeated start changed nothing);
    // its second start began again at 0.
    const auto& a = queues["a"].packets;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].seq, 0u);
    EXPECT_EQ(a[1].seq, 1u);
    EXPECT_EQ(a[2].seq, 0u);
}

}  // namespace
}  // namespace ov::client::audio
