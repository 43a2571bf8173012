#include "client/audio/jitter.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace ov::client::audio {
namespace {

// Samples numbered from `first` on, so that order and losses show.
std::vector<float> numbered(std::size_t count, std::size_t first = 0) {
    std::vector<float> samples(count);
    std::iota(samples.begin(), samples.end(), static_cast<float>(first));
    return samples;
}

std::vector<float> take(Jitter& jitter, std::size_t count) {
    std::vector<float> out(count, -1.0f);
    jitter.take(out);
    return out;
}

TEST(Jitter, TrimsBackToEightyMillisecondsKeepingPairs) {
    struct Case {
        std::size_t before, pushed;
        std::size_t left;         // samples kept
        std::size_t oldest_kept;  // number of the first sample kept
    };
    const Case cases[] = {
        {23000, 1000, 24000, 0},  // exactly the limit: nothing removed
        {23000, 1002, 7680, 16322},
        {23000, 1001, 7681, 16320},  // odd count: only an even number goes
        {0, 30000, 7680, 22320},     // one push above the limit and the room
    };
    for (const auto& c : cases) {
        Jitter jitter;
        jitter.push(numbered(c.before));
        jitter.push(numbered(c.pushed, c.before));
        ASSERT_EQ(jitter.size(), c.left) << c.before + c.pushed;
        const auto out = take(jitter, c.left);
        EXPECT_EQ(out.front(), static_cast<float>(c.oldest_kept)) << c.before + c.pushed;
        EXPECT_EQ(out.back(), static_cast<float>(c.before + c.pushed - 1)) << c.before + c.pushed;
    }
}

TEST(Jitter, KeepsOrderWhenTheRingWrapsAndGrows) {
    Jitter jitter;
    jitter.push(numbered(20000));
    EXPECT_EQ(take(jitter, 16000), numbered(16000));
    // Wraps past the end of the initial room, then grows while wrapped.
    jitter.push(numbered(19000, 20000));
    EXPECT_EQ(jitter.size(), 23000u);
    jitter.push(numbered(2000, 39000));
    EXPECT_EQ(jitter.size(), 7680u);
    EXPECT_EQ(take(jitter, 7680), numbered(7680, 41000 - 7680));
}

TEST(Jitter, WaitsForSixtyMillisecondsBeforePlaying) {
    Jitter jitter;
    jitter.push(numbered(5758));
    EXPECT_EQ(take(jitter, 100), std::vector<float>(100, 0.0f));
    EXPECT_EQ(jitter.size(), 5758u);
    EXPECT_FALSE(jitter.started());

    jitter.push(numbered(2, 5758));
    EXPECT_EQ(take(jitter, 100), numbered(100));
    EXPECT_TRUE(jitter.started());
    // Once open, the gate stays open below the threshold.
    EXPECT_EQ(take(jitter, 100), numbered(100, 100));
}

TEST(Jitter, AnUnderrunClosesTheGateUntilRefilled) {
    Jitter jitter;
    jitter.push(numbered(5760));
    const auto out = take(jitter, 6000);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5760), numbered(5760));
    EXPECT_EQ(std::vector<float>(out.begin() + 5760, out.end()), std::vector<float>(240, 0.0f));
    EXPECT_FALSE(jitter.started());

    jitter.push(numbered(1000));
    EXPECT_EQ(take(jitter, 10), std::vector<float>(10, 0.0f));
    EXPECT_EQ(jitter.size(), 1000u);

    // Emptied exactly: the buffer did not run dry before the request was met.
    jitter.push(numbered(4760, 1000));
    EXPECT_EQ(take(jitter, 5760), numbered(5760));
    EXPECT_TRUE(jitter.started());
}

}  // namespace
}  // namespace ov::client::audio
