// A viewer that asks for listings and then reads nothing costs the host a
// bounded amount of memory, whether it may control or not.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "client/host/session_loop.hpp"
#include "client/host/share_link.hpp"
#include "client/lib/runtime.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/messages/bounds.hpp"
#include "proto/messages/codec.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/host/attached_viewer.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A session loop whose writer never takes anything from its control queue,
// fed sealed frames as the session reader would.
class StalledViewer {
public:
    explicit StalledViewer(bool control) {
        run.delegate->shared_root = scratch.path().string();
        run.shared->control_allowed = control;
        share::ShareWorker share(
            share_context(run.shared, link.channel, link.sender, link.sender, true, nullptr));
        auto frames = make_bounded_queue<ViewerFrame>(1);
        frames_ = std::move(frames.first);
        SessionLoopInputs inputs{run.shared,
                                 "s-1",
                                 true,
                                 link.channel,
                                 std::move(*link.ends),
                                 link.sender,
                                 std::move(frames.second),
                                 proto::Opener(key_),
                                 std::move(share)};
        reason_ =
            asio::co_spawn(Runtime::get().executor(), run_session_loop(std::move(inputs)), asio::use_future);
    }

    // Hands the loop one sealed message as the reader would, waiting while
    // it takes nothing; false once it has taken nothing for 3 s, as a host
    // whose viewer reads nothing stops taking more.
    bool send(const proto::ViewerToHost& message) {
        std::vector<std::uint8_t> body = proto::encode(message);
        EXPECT_TRUE(sealer_.seal_in_place(body, 0).ok());
        const auto give_up = Clock::now() + 3s;
        std::optional<ViewerFrame> frame(std::move(body));
        while (frames_.try_push(*frame) != PushResult::pushed) {
            if (Clock::now() >= give_up) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Lets the writer's place go and ends the session.
    std::string end() {
        link.to_viewer.reset();
        link.channel->request_end({"end of test", false});
        if (reason_.wait_for(10s) != std::future_status::ready) return "the loop did not end";
        return reason_.get();
    }

    ov::testing::ScratchFolder scratch;
    testing::RunState run;
    testing::TestChannel link{make_control_queue()};

private:
    proto::SecretKey key_ = proto::generate_secret();
    proto::Sealer sealer_{key_};
    QueueSender<ViewerFrame> frames_;
    std::future<std::string> reason_;
};

std::size_t grown_since(std::size_t before) {
    const std::size_t now = ov::testing::heap_in_use();
    return now > before ? now - before : 0;
}

TEST(StalledShareViewer, BrowsingLongPathsKeepsNoMoreThanTheRequestsAtTheBoundBrought) {
    for (const bool control : {true, false}) {
        SCOPED_TRACE(control ? "in control" : "without control");
        StalledViewer viewer(control);
        const std::size_t before = ov::testing::heap_in_use();
        // Paths past the bound first: a host that kept them would hold far
        // more than the requests at the bound that follow could explain.
        std::size_t sent_at_bound = 0;
        for (std::uint32_t req = 0; req < 120; ++req) {
            const bool past = req < 60;
            std::string path(past ? std::size_t{1} << 20 : proto::max_path_bytes,
                             static_cast<char>('a' + req % 26));
            if (!viewer.send(proto::to_host::Browse{req, std::move(path)})) break;
            if (!past) sent_at_bound += proto::max_path_bytes;
        }
        const std::size_t grown = grown_since(before);
        ::testing::Test::RecordProperty(control ? "held_kib_in_control" : "held_kib_without_control",
                                        std::to_string(grown / 1024));
        // Each request at the bound is held at most a few times over (as a
        // command, echoed in its answer), beside the frame in hand.
        EXPECT_LE(grown, 4 * sent_at_bound + (1 << 20)) << "held " << grown / 1024 << " KiB";
        EXPECT_EQ(viewer.end(), "end of test");
    }
}

TEST(StalledShareViewer, ListingsOfALargeFolderWaitingForTheViewerAreBoundedInBytes) {
    StalledViewer viewer(true);
    // 5000 files of long names: about 1.3 MiB a listing as the host holds it.
    for (int i = 0; i < 5000; ++i) {
        std::string name = std::to_string(i);
        name.resize(200, 'n');
        viewer.scratch.write(name, "");
    }
    const std::size_t before = ov::testing::heap_in_use();
    // More than the host takes before it stops: its queues fill up.
    std::uint32_t taken = 0;
    while (taken < 200 && viewer.send(proto::to_host::Browse{taken, ""})) ++taken;
    EXPECT_LT(taken, 200u) << "the host never stopped taking requests";
    const std::size_t grown = grown_since(before);
    ::testing::Test::RecordProperty("held_kib", std::to_string(grown / 1024));
    // The control queue's bytes and one listing more, one in the worker's
    // hands and one being made.
    EXPECT_LE(grown, 6u << 20) << "held " << grown / 1024 << " KiB";
    EXPECT_EQ(viewer.end(), "end of test");
}

}  // namespace
}  // namespace ov::client
