// A viewer that asks for listings and then reads nothing costs the host a
// bounded amount of memory, whether it may control or not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "proto/messages/bounds.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/host/fed_session_loop.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;

// A session loop whose writer never takes anything from its control queue.
class StalledViewer {
public:
    explicit StalledViewer(bool control) {
        loop_.run.delegate->shared_root = scratch.path().string();
        loop_.run.shared->control_allowed = control;
        loop_.start();
    }

    // False once the host has taken nothing for 3 s.
    bool send(const proto::ViewerToHost& message) { return loop_.send_within(message, 3s); }

    std::string end() { return loop_.end(); }

    ov::testing::ScratchFolder scratch;

private:
    testing::FedSessionLoop loop_;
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
