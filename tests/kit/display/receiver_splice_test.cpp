// HEVC frames on which libavcodec's row threads may wait on one another for
// good: our own delta frame after our own keyframe of another size (the
// slices fit the sets in force: a slice header carries no width, and the
// rows agree), and our keyframe with rows whose data does not decode. Each
// is fed hundreds of times, each time to a fresh receiver, as a viewer's
// session gets it: every try ends, in a picture, a refusal (a keyframe
// request) or a decode ended by the time limit, which ends the session with
// its text (Stop::decoderStuck); none waits without an end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/display/remote_receiver.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;

// Far beyond a frame's decode on a slow machine: a decode that has not come
// back by then is one that never will.
constexpr std::chrono::milliseconds kSpliceTimeLimit = 3s;
// Far beyond the time limit: a try with no outcome by then waits without an end.
constexpr auto kTryWatchdog = 60s;

enum class SpliceOutcome { decoded, refused, ended };

// The outcome of each frame fed to one receiver, in order.
class SpliceOutcomes {
public:
    explicit SpliceOutcomes(RemoteReceiver& receiver) {
        receiver.setOnDecoded([this](const DecodedFrame&) { add(SpliceOutcome::decoded); });
        receiver.setOnNeedKeyframe([this] { add(SpliceOutcome::refused); });
        receiver.setOnStopped([this](RemoteReceiver::Stop why) {
            EXPECT_EQ(why, RemoteReceiver::Stop::decoderStuck);
            add(SpliceOutcome::ended);
        });
    }

    // The outcome of the frame of index `i`, once it comes; nothing after the watchdog.
    std::optional<SpliceOutcome> waitFor(std::size_t i) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kTryWatchdog, [&] { return outcomes_.size() > i; })) return std::nullopt;
        return outcomes_[i];
    }

private:
    void add(SpliceOutcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(outcome);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SpliceOutcome> outcomes_;
};

struct Tally {
    int decoded = 0;
    int refused = 0;
    int ended = 0;

    std::string text() const {
        return "decoded " + std::to_string(decoded) + ", refused " + std::to_string(refused) +
               ", ended by the time limit " + std::to_string(ended);
    }
};

// Feeds `frames` to a fresh receiver `tries` times, each frame once the one
// before has its outcome; the last frame's outcomes are tallied. Every frame
// before it must be decoded. A decode let go stays lost: `lost` counts them.
Tally feed(const std::string& what, const std::vector<EncodedFrame>& frames, int tries,
           const std::shared_ptr<LostDecoders>& lost) {
    Tally tally;
    for (int t = 0; t < tries; ++t) {
        RemoteReceiver receiver({makeVideoDecoder, kSpliceTimeLimit, lost});
        SpliceOutcomes outcomes(receiver);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            receiver.receive(frames[i]);
            const std::optional<SpliceOutcome> outcome = outcomes.waitFor(i);
            if (!outcome) {
                ADD_FAILURE() << what << ": try " << t + 1 << " of " << tries << ", frame " << i + 1
                              << " has no outcome";
                return tally;
            }
            if (i + 1 < frames.size()) {
                EXPECT_EQ(*outcome, SpliceOutcome::decoded)
                    << what << ": try " << t + 1 << ", frame " << i + 1;
                continue;
            }
            switch (*outcome) {
                case SpliceOutcome::decoded:
                    ++tally.decoded;
                    break;
                case SpliceOutcome::refused:
                    ++tally.refused;
                    break;
                case SpliceOutcome::ended:
                    ++tally.ended;
                    break;
            }
        }
    }
    std::printf("%s: %s\n", what.c_str(), tally.text().c_str());
    return tally;
}

class ReceiverSplice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wide_ = testing::encodeClip(VideoCodec::hevc, 5120, 1440, 1);
        large_ = testing::encodeClip(VideoCodec::hevc, 2560, 1440, 2);
    }
    static void TearDownTestSuite() {
        wide_.clear();
        large_.clear();
    }

    static inline std::vector<testing::ClipFrame> wide_;
    static inline std::vector<testing::ClipFrame> large_;
    // Room for every try's decoder to be lost.
    std::shared_ptr<LostDecoders> lost_ = std::make_shared<LostDecoders>(1000);
};

constexpr int kTries = 300;

// Each frame says the picture size of its encoder: the delta frame of
// another size than the keyframe in force is refused before libavcodec.
TEST_F(ReceiverSplice, OurDeltaFrameAfterOurKeyframeOfAnotherSizeIsRefused) {
    const Tally tally = feed("5120 x 1440 keyframe, 2560 x 1440 delta frame",
                             {wide_[0].encoded, large_[1].encoded}, kTries, lost_);
    EXPECT_EQ(tally.refused, kTries) << tally.text();
}

// A host that says the keyframe's size on the delta frame gets past that:
// libavcodec decodes it, refuses it or, now and then, never comes back.
TEST_F(ReceiverSplice, ADeltaFrameOfAnotherPictureSayingTheKeyframesSizeEndsEveryTry) {
    EncodedFrame relabelled = large_[1].encoded;
    relabelled.width = wide_[0].encoded.width;
    relabelled.height = wide_[0].encoded.height;
    const Tally tally = feed("5120 x 1440 keyframe, 2560 x 1440 delta frame said to be 5120 x 1440",
                             {wide_[0].encoded, relabelled}, kTries, lost_);
    EXPECT_EQ(tally.decoded + tally.refused + tally.ended, kTries) << tally.text();
}

// Slices whose headers are ours but whose data does not decode (a hostile
// host writes any): libavcodec's HEVC row threads end such rows early, and
// with four threads or more the decode now and then never comes back.
TEST_F(ReceiverSplice, OurKeyframeWithRowsThatDoNotDecodeEndsEveryTry) {
    EncodedFrame garbled = large_[0].encoded;
    std::vector<std::uint8_t> bytes(garbled.data.view().begin(), garbled.data.view().end());
    // A run of bytes in the middle rows' data, none of them zero (no start code).
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 % 255 + 1);
    }
    garbled.data = SharedBytes(std::move(bytes));
    const Tally tally = feed("2560 x 1440 keyframe with rows that do not decode", {garbled}, kTries, lost_);
    EXPECT_EQ(tally.decoded + tally.refused + tally.ended, kTries) << tally.text();
}

}  // namespace
}  // namespace ov::kit
