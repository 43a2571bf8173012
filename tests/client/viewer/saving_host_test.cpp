// An upload whose host takes longer than the stall limit to save it: the
// viewer waits as long as the host's session answers, and gives up on a
// host whose session answers nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/host_pings.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::testing::host_until;
using ov::testing::Pings;
using ov::testing::Rig;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

constexpr auto patience = 30000ms;
constexpr auto stall_limit = 2s;
constexpr auto save_time = 8s;

// Plays the host's part of an upload: takes the offer, acknowledges each
// chunk as it comes, and answers the file's end with `FileSaved` only
// `save_time` after it came, as a host whose disk takes that long.
class SlowSavingHost {
public:
    explicit SlowSavingHost(Rig& rig) : rig_(rig) {}

    // Answers what the viewer sent since the last tick.
    void tick() {
        const auto arrivals = rig_.host->received();
        for (; seen_ < arrivals.size(); ++seen_) {
            const proto::ViewerToHost& message = arrivals[seen_].message;
            if (const auto* offer = std::get_if<to_host::FileOffer>(&message)) {
                rig_.host->send(to_viewer::FileAck{offer->id, 0});
            } else if (const auto* chunk = std::get_if<to_host::FileChunk>(&message)) {
                rig_.host->send(to_viewer::FileAck{chunk->id, chunk->offset + chunk->data.size()});
            } else if (const auto* end = std::get_if<to_host::FileEnd>(&message)) {
                ended_ = End{end->id, arrivals[seen_].at};
            }
        }
        if (ended_ && !saved_ && Clock::now() - ended_->at >= save_time) {
            saved_ = rig_.host->send(to_viewer::FileSaved{ended_->id, "grande.bin"});
        }
    }

    // When the file's end came, once it has.
    std::optional<Clock::time_point> ended_at() const {
        return ended_ ? std::optional(ended_->at) : std::nullopt;
    }

private:
    struct End {
        std::uint32_t id;
        Clock::time_point at;
    };

    Rig& rig_;
    std::size_t seen_ = 0;
    std::optional<End> ended_;
    bool saved_ = false;
};

TEST(SavingHost, AnUploadSavedForLongerThanTheLimitWaitsAsLongAsTheHostsSessionAnswers) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Case {
        const char* what;
        Pings pings;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"its session answering", Pings::echoed, std::nullopt},
        {"its session answering nothing", Pings::unanswered_beside_video,
         "el otro equipo ha dejado de recibir datos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ov::testing::ScratchFolder outbox;
        ViewerTiming timing;
        timing.transfer_stall = stall_limit;
        Rig rig({}, timing);
        ASSERT_NO_FATAL_FAILURE(
            ov::testing::connect_greeted(rig, {to_viewer::FileLimits{1 << 30, std::nullopt}}, patience));
        const std::string file(300'000, 'x');
        ASSERT_TRUE(rig.viewer->send_files({outbox.write("grande.bin", file).string()}).ok());

        SlowSavingHost host(rig);
        const std::optional<Event> finished =
            host_until(rig, "files_finished", c.pings, patience, [&] { host.tick(); });
        const Clock::time_point done = Clock::now();
        ASSERT_TRUE(finished) << "the upload never finished";
        EXPECT_EQ(finished->error, c.error);
        EXPECT_EQ(finished->number, c.error ? 0u : 1u);
        const std::optional<Clock::time_point> ended = host.ended_at();
        ASSERT_TRUE(ended) << "the file's end never reached the host";
        if (c.error) {
            EXPECT_GE(done - *ended, stall_limit) << "given up before the limit";
            EXPECT_LT(done - *ended, save_time) << "given up only once the file was saved";
        } else {
            EXPECT_GE(done - *ended, save_time) << "finished before the host saved the file";
        }
        EXPECT_TRUE(rig.delegate->of_kind("closed").empty()) << "the session ended instead";
    }
}

}  // namespace
}  // namespace ov::client
