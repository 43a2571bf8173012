/*
 * Replays scripted viewer messages against a watch with a 15 second limit and checks, after each
 * one, which file it gives up. Each case is a list of steps run in order on a fresh watch, since a
 * result depends on what was fed before it. Times are passed in as offsets from one base, so long
 * stretches of traffic are covered without sleeping.
 */
#include "client/host/incoming_file_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = IncomingFileWatch::Clock;

// One message of the viewer, `at` seconds in, and the file the watch gives
// up for it, if any.
struct Step {
    enum Kind { offer, chunk, end, other } kind;
    std::uint32_t id = 0;  // of the file, for all but `other`
    int at = 0;
    bool answered = true;  // for `other`: the viewer has the host's last answer
    // Compared after every step, so leaving it empty also asserts that nothing is given up there.
    std::optional<std::uint32_t> dropped{};
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(IncomingFileWatch, AFileIsGivenUpOnlyAfterTheViewersOtherMessagesCameWithoutItForTheLimit) {
    // The count starts at the first answered other message, not at the offer: with an offer at 0
    // and a message at 1, the file survives 15 (14 s) and goes at 16, exactly the limit. An
    // unanswered message or a chunk of the file clears the count, and the next answered message
    // starts it anew: a chunk at 10 and a message at 11 give 11 + 15 = 26.
    const Case cases[] = {
        {"other messages for the limit once answered",
         {{Step::offer, 1, 0}, {Step::other, 0, 1}, {Step::other, 0, 15}, {Step::other, 0, 16, true, 1}}},
        {"never while the viewer has not had the answer",
         {{Step::offer, 1, 0},
          {Step::other, 0, 1, false},
          {Step::other, 0, 30, false},
          {Step::other, 0, 31},
          {Step::other, 0, 45},
          {Step::other, 0, 46, true, 1}}},
        {"an answer not yet had stops the count",
         {{Step::offer, 1, 0},
          {Step::other, 0, 1},
          {Step::other, 0, 10, false},
          {Step::other, 0, 11},
          {Step::other, 0, 25},
          {Step::other, 0, 26, true, 1}}},
        {"a chunk of the file restarts it",
         {{Step::offer, 1, 0},
          {Step::other, 0, 1},
          {Step::chunk, 1, 10},
          {Step::other, 0, 11},
          {Step::other, 0, 25},
          {Step::other, 0, 26, true, 1}}},
        {"a chunk of another file does not",
         {{Step::offer, 2, 0}, {Step::other, 0, 1}, {Step::chunk, 1, 10}, {Step::other, 0, 16, true, 2}}},
        {"an ended file is no longer waited for",
         {{Step::offer, 1, 0}, {Step::other, 0, 1}, {Step::end, 1, 5}, {Step::other, 0, 30}}},
        {"a new offer is waited for instead",
         {{Step::offer, 1, 0},
          {Step::other, 0, 1},
          {Step::offer, 2, 10},
          {Step::other, 0, 16},
          {Step::other, 0, 30},
          {Step::other, 0, 31, true, 2}}},
        {"a file is given up once",
         {{Step::offer, 1, 0}, {Step::other, 0, 1}, {Step::other, 0, 16, true, 1}, {Step::other, 0, 40}}},
        {"nothing offered, nothing given up", {{Step::other, 0, 1}, {Step::other, 0, 100}}},
    };
    const Clock::time_point start = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IncomingFileWatch watch(15s);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            std::optional<std::uint32_t> dropped;
            switch (step.kind) {
                case Step::offer:
                    watch.offered(step.id);
                    break;
                case Step::chunk:
                case Step::end:
                    // Neither this call nor offered() takes a time, so a count they reset can only
                    // start again from the time of a later other_message().
                    watch.file_message(step.id, step.kind == Step::end);
                    break;
                case Step::other:
                    dropped = watch.other_message(start + std::chrono::seconds(step.at), step.answered);
                    break;
            }
            EXPECT_EQ(dropped, step.dropped);
        }
    }
}

}  // namespace
}  // namespace ov::client
