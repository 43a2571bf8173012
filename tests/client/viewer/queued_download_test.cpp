// A download that waits behind another is held to the listings the viewer
// had when it was asked for, whatever listings come meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/viewer/downloader.hpp"
#include "proto/messages/bounds.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/long_listing.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::connect_greeted;
using testing::Rig;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

constexpr auto answer_wait = 10000ms;

// The `count`-th request of the kind `Message` the viewer sent, once it came.
template <class Message>
std::optional<Message> nth_sent(Rig& rig, std::size_t count) {
    auto requests = rig.host->wait_received(
        [](const proto::ViewerToHost& message) { return std::holds_alternative<Message>(message); }, count,
        answer_wait);
    if (!requests) return std::nullopt;
    return std::get<Message>(requests->back());
}

// Lists `path` when the viewer asks, as the `count`-th listing it asked for.
void list_when_asked(Rig& rig, std::size_t count, const std::string& path,
                     std::vector<proto::RemoteEntry> entries) {
    auto browse = nth_sent<to_host::Browse>(rig, count);
    ASSERT_TRUE(browse);
    ASSERT_EQ(browse->path, path);
    ASSERT_TRUE(rig.host->send(to_viewer::Listing{browse->req, path, std::move(entries), std::nullopt}));
    ASSERT_TRUE(rig.delegate->wait_for("dir_listing", answer_wait, count));
}

TEST(QueuedDownload, IsHeldToTheListingsOfWhenItWasAskedFor) {
    OV_SIGNAL_TEST_ISOLATED();
    ov::testing::ScratchFolder scratch;
    const std::string destination = (scratch.path() / "descargas").string();
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(connect_greeted(rig, {to_viewer::SharedRoot{"Casa"}}, answer_wait));
    const auto deadline = std::chrono::steady_clock::now() + answer_wait;
    while (!rig.viewer->can_browse() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(rig.viewer->can_browse());

    rig.viewer->browse("");
    list_when_asked(rig, 1, "", {{"grande.bin", false, 4096, 0}, {"notas.txt", false, 5, 0}});
    ASSERT_TRUE(rig.viewer->download({"grande.bin"}, destination).ok());
    ASSERT_TRUE(rig.viewer->download({"notas.txt"}, destination).ok());
    auto first = nth_sent<to_host::Download>(rig, 1);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->path, "grande.bin");

    // While the first batch waits for the host, two folders as large as a
    // host may list are opened: the record of the root's listing makes room
    // for them.
    for (const std::string folder : {"uno", "dos"}) rig.viewer->browse(folder);
    list_when_asked(rig, 2, "uno", viewer::long_listing(proto::max_listing_entries, proto::max_name_bytes));
    list_when_asked(rig, 3, "dos", viewer::long_listing(proto::max_listing_entries, proto::max_name_bytes));

    ASSERT_TRUE(rig.host->send(to_viewer::DownloadDone{first->id, std::nullopt, "no disponible"}));
    auto second = nth_sent<to_host::Download>(rig, 2);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->path, "notas.txt");
    // Grown since it was listed, and sent whole.
    const std::string grown(6, 'x');
    ASSERT_TRUE(rig.host->send(to_viewer::DownloadStart{second->id, "notas.txt", grown.size()}));
    ASSERT_TRUE(rig.host->send(
        to_viewer::DownloadChunk{second->id, 0, std::vector<std::uint8_t>(grown.begin(), grown.end())}));
    ASSERT_TRUE(rig.host->send(to_viewer::DownloadEnd{second->id}));

    auto finished = rig.delegate->wait_for("download_finished", answer_wait, 2);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->number, 0u);
    EXPECT_EQ(finished->error, std::string(viewer::changed_since_listed));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "descargas" / "notas.txt"));
}

}  // namespace
}  // namespace ov::client
