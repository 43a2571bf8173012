#include "client/host/session_loop.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "client/host/session_reasons.hpp"
#include "client/host/share_link.hpp"
#include "client/lib/runtime.hpp"
#include "proto/crypto/x25519.hpp"
#include "tests/client/host/attached_viewer.hpp"
#include "tests/client/host/fed_session_loop.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

// Runs a session loop that finds the host's own close and `viewer_frame`
// both waiting, as when the viewer hangs up the moment the `Closed` reaches
// it; gives the reason the session ends with.
std::string reason_after_close_and(const ViewerFrame& viewer_frame) {
    testing::RunState run;
    testing::TestChannel link;
    auto frames = make_bounded_queue<ViewerFrame>(1);
    link.channel->request_end({std::string(host_closed_reason), true});
    EXPECT_EQ(frames.first.try_push(ViewerFrame(viewer_frame)), PushResult::pushed);

    share::ShareWorker share(
        share_context(run.shared, link.channel, link.sender, link.sender, true, nullptr));
    SessionLoopInputs inputs{run.shared,
                             "s-1",
                             true,
                             link.channel,
                             std::move(*link.ends),
                             link.sender,
                             std::move(frames.second),
                             proto::Opener(proto::generate_secret()),
                             std::move(share)};
    auto reason = asio::co_spawn(asio::make_strand(Runtime::get().executor()),
                                 run_session_loop(std::move(inputs)), asio::use_future);
    EXPECT_EQ(reason.wait_for(5s), std::future_status::ready);
    return reason.get();
}

TEST(HostSessionLoop, TheHostsOwnCloseKeepsItsReasonWhateverTheViewerDoesMeanwhile) {
    struct Case {
        const char* what;
        ViewerFrame frame;
    };
    const Case cases[] = {
        {"the viewer closes its connection", Error("read message length: closed by peer (code 0)")},
        {"the viewer ends its stream", proto::FrameBody{}},
    };
    // The loop picks either of two waiting inputs at random: enough rounds
    // that taking the viewer's side first cannot go unseen.
    constexpr int rounds = 16;
    for (const Case& c : cases) {
        for (int round = 0; round < rounds; ++round) {
            EXPECT_EQ(reason_after_close_and(c.frame), host_closed_reason) << c.what << ", round " << round;
        }
    }
}

TEST(HostSessionLoop, AnEndTakenBeforeAWaitingMessageCutsShortWhatThatMessageWaitsFor) {
    const proto::ViewerToHost probe = proto::to_host::Ping{proto::to_host::Ping::file_probe};
    // Both the end and the viewer's next message wait when the end comes;
    // the loop picks either first at random: enough rounds that taking the
    // end first, then the message, cannot go unseen.
    constexpr int rounds = 16;
    for (int round = 0; round < rounds; ++round) {
        testing::FedSessionLoop loop;
        loop.start();
        // Nothing takes the answers: once the control queue is full, the
        // loop waits for room with the next message waiting behind it.
        while (loop.send_within(probe, 300ms)) {
        }
        loop.link.channel->request_end({std::string(host_closed_reason), false});
        EXPECT_EQ(loop.reason_within(5s), std::optional<std::string>(host_closed_reason))
            << "round " << round;
    }
}

}  // namespace
}  // namespace ov::client
